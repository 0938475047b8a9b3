// One zlib stream made in stripes on several threads, for the PNG encoder: the rows are
// cut into stripes of a fixed number of rows (a function of the row size only), each stripe
// is filtered and compressed on its own, and the pieces are stitched into one valid stream.
// The bytes depend on the picture and the settings, never on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/thread_setting.h"

namespace gdip {

// Threads that work on one picture, the calling thread included. By default one per
// processor this process may run on, capped by the environment variable PLENWICK_THREADS
// (1 makes every encode run on its caller alone). SetEncodeThreads overrides that for tests
// and benchmarks (0 returns to the default); call it while no encode runs.
int EncodeThreads();
void SetEncodeThreads(int threads);
// The default rule is base's (base/thread_setting.h), shared with the converter.
using ::ThreadsFromSetting;

// Rows per stripe for rows of rowBytes bytes (filter byte included): enough rows to reach
// PngSettings.stripeBytes, at least one.
int32_t StripeRows(size_t rowBytes);

// Writes rows [first, first + count) of the picture, filtered, into out (count * rowBytes
// bytes); false when out of memory. Called on any of the threads at once for different
// stripes, so it may only read what the caller shares.
using FillRows = bool (*)(const void* context, int32_t first, int32_t count, uint8_t* out);

// The stream in order: pieces[0] then pieces[1] ... Each piece is malloc'd and freed here.
struct ZlibPieces {
  uint8_t** data = nullptr;
  size_t* size = nullptr;
  size_t count = 0;
  size_t total = 0;  // bytes of every piece together
  ZlibPieces() = default;
  ZlibPieces(const ZlibPieces&) = delete;
  ZlibPieces& operator=(const ZlibPieces&) = delete;
  ~ZlibPieces();
};

// Compresses rows rows of rowBytes bytes, produced by fill, at libdeflate level level, as
// one zlib stream. A picture of one stripe is one libdeflate call, as a plain encoder would
// make it. False when out of memory.
bool CompressInStripes(FillRows fill, const void* context, size_t rowBytes, int32_t rows, int level,
                       ZlibPieces* out);

// The bit where the last block of a raw deflate stream starts and the bit just past its end,
// found by decoding its codes (not the bytes they stand for); false when the stream is
// damaged or cut short. Distances are not checked against the data before them.
bool FindLastBlock(const uint8_t* data, size_t size, size_t* lastBlockBit, size_t* endBit);
// The same for two streams at once, decoded in step (about the time of one on a core):
// found[i] is what FindLastBlock returns for stream i, whose positions are set when found.
void FindLastBlockOfTwo(const uint8_t* const data[2], const size_t size[2], size_t lastBlockBit[2],
                        size_t endBit[2], bool found[2]);

}  // namespace gdip
