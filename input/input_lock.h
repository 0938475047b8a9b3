// The one small lock that serialises the writers of the input state and the typed text.
// A spin lock on an atomic word: the sections it guards are a few stores, a queue step, or
// one append (at worst a chunk-sized copy), and it needs nothing from the platform.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

extern std::atomic<int32_t> InputLockWord;

class InputLock {
 public:
  InputLock() {
    while (InputLockWord.exchange(1, std::memory_order_acquire) != 0) {
      while (InputLockWord.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
    }
  }
  ~InputLock() { InputLockWord.store(0, std::memory_order_release); }
  InputLock(const InputLock&) = delete;
  InputLock& operator=(const InputLock&) = delete;
};
