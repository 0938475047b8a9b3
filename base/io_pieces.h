// Transfers larger than the system's calls take at once: ReadFile, WriteFile and a
// stream's Read and Write count bytes in 32 bits, so a larger transfer goes in pieces of
// at most a gigabyte.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t MaxPieceBytes = size_t(1) << 30;

// The next piece of a transfer with left bytes to go.
constexpr uint32_t PieceOf(size_t left) {
  return uint32_t(left < MaxPieceBytes ? left : MaxPieceBytes);
}

// Moves count bytes in pieces: step(offset, piece) moves at most piece bytes from offset on
// and returns how many it moved, 0 for a failure or an early end, which ends the transfer.
// True when all count bytes moved.
template <typename Step>
bool MoveInPieces(size_t count, Step&& step) {
  for (size_t done = 0; done < count;) {
    const uint32_t moved = step(done, PieceOf(count - done));
    if (moved == 0) return false;
    done += moved;
  }
  return true;
}
