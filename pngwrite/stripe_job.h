// Inside the writer: one picture's stripes as a job that the calling thread and the pool's
// helpers share (stripes.cpp compresses, pool.cpp lends threads).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pngwrite/stripes.h"

struct libdeflate_compressor;

namespace pngwrite {

// Where a stripe stands. The entries start zeroed, as NotMade.
enum class StripeState : uint8_t {
  NotMade,  // not compressed: not yet, or it could not be (out of memory)
  Made,     // compressed, its last block still final: it waits to be made non-final (and
            // stays Made when that fails)
  Ready,    // ready to stitch: made non-final, or the last stripe as libdeflate made it
};

struct Stripe {
  uint8_t* data;
  size_t size;
  uint32_t adler;
  StripeState state;
};

struct Job {
  MakeFilteredRows makeRows;
  const void* context;
  size_t rowBytes;
  int32_t rows;
  int32_t stripeRows;
  int level;
  size_t count;
  Stripe* stripes;
  std::atomic<size_t> next{0};
  size_t done = 0;      // pool: stripes finished by helpers and, at its end, the caller
  Job* link = nullptr;  // pool: the next job that takes help
};

// One thread's buffers: the rows of a stripe and a compressor.
struct Scratch {
  uint8_t* rows = nullptr;
  size_t capacity = 0;
  libdeflate_compressor* compressor = nullptr;
  int level = -1;
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();
  bool Prepare(size_t bytes, int wantedLevel);
};

// The stripe a thread compressed and has not made non-final yet: it waits for the thread's
// next stripe of the same job, so that the two are walked together.
struct Pending {
  Job* job = nullptr;
  size_t index = 0;
};

// Compresses stripe index of job on this thread; returns how many stripes that finished
// (0 to 2).
size_t RunStripe(Job* job, size_t index, Scratch* scratch, Pending* pending);
// Finishes the pending stripe alone; returns how many stripes that finished.
size_t EndPending(Pending* pending);

}  // namespace pngwrite
