// The fetch at the heart of GetMessageW, PeekMessageW and the modal loop of message boxes
// (messages.cpp); it takes the lock itself.
#pragma once
#include <atomic>
#include <cstdint>
#include "windows.h"

namespace compat {

bool FetchMessage(MSG* out, bool wait, bool remove, const std::atomic<int32_t>* stop);

}  // namespace compat
