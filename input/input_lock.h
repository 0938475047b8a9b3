// The one small lock that serialises the writers of the input state and the typed text.
// A spin lock on an atomic word: the sections it guards are a few stores, a queue step, or
// one append (at worst a chunk-sized copy), and it needs nothing from the platform.
//
// The word holds the token of the thread inside (0 when free), so that when a thread is
// stopped for good inside a section (the close terminating the process thread), the one who
// stopped it can free the lock for it (ReleaseInputLockOf, input/input.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "input/input.h"

extern std::atomic<int32_t> InputLockWord;

class InputLock {
 public:
  InputLock() {
    const int32_t token = InputThreadToken();
    int32_t expected = 0;
    while (!InputLockWord.compare_exchange_weak(expected, token, std::memory_order_acquire,
                                                std::memory_order_relaxed)) {
      while (InputLockWord.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
      expected = 0;
    }
  }
  ~InputLock() { InputLockWord.store(0, std::memory_order_release); }
  InputLock(const InputLock&) = delete;
  InputLock& operator=(const InputLock&) = delete;
};
