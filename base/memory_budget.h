// How much memory a run may hold at once, worked out in one place from what the platform
// layer reports of the process's room. Reading the limits is the platform's (a memory
// cgroup or an address-space limit in compat's GlobalMemoryStatusEx, a job object in the
// pipeline's Windows part); the arithmetic is this.
#pragma once
#include <algorithm>
#include <cstdint>

// What is left under a limit the system counts use against (a memory cgroup, a job object,
// an address-space or data limit): the limit less what is used, none once the use has
// reached it.
constexpr uint64_t LeftUnder(uint64_t limit, uint64_t used) {
  return used < limit ? limit - used : 0;
}

// The process's room as the platform reports it, its limits folded in: the memory, and the
// addresses, each in all and what is still to be had.
struct MemoryRoom {
  uint64_t totalMemory;
  uint64_t availableMemory;
  uint64_t totalAddresses;
  uint64_t availableAddresses;
};

// Bytes a run may hold in flight: a quarter of the memory, at most 2 GB, and a quarter of
// the addresses (a 32-bit process has 2 GB of them, 4 GB when it is large-address-aware on
// 64-bit Windows), and half of what may still be had of either: the rest is for the program
// itself and for the one piece of work that may go past the budget alone.
constexpr uint64_t RunMemoryBudget(const MemoryRoom& room) {
  uint64_t budget = std::min<uint64_t>(room.totalMemory / 4, uint64_t(2) << 30);
  budget = std::min<uint64_t>(budget, room.totalAddresses / 4);
  return std::min<uint64_t>(budget, std::min(room.availableMemory, room.availableAddresses) / 2);
}
