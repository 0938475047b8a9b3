// The run's memory budget from the room the platform reports: each of its bounds in turn
// is the one that holds.
#include <gtest/gtest.h>

#include "base/memory_budget.h"

namespace {

// Sets up memory rooms by hand and checks which limit decides RunMemoryBudget's answer, then
// checks LeftUnder below, at and past its limit.
constexpr uint64_t MB = uint64_t(1) << 20, GB = uint64_t(1) << 30, TB = uint64_t(1) << 40;

TEST(MemoryBudget, TheTightestBoundHolds) {
  struct Case {
    const char* what;
    // The four figures are, in order, all memory, memory still to be had, all addresses and
    // addresses still to be had. So 600 MB in second place gives a budget of 300 MB, and 100 MB in
    // last place gives 50 MB.
    MemoryRoom room;
    uint64_t budget;
  } cases[] = {
      {"a quarter of the memory", {4 * GB, 3 * GB, 128 * TB, 128 * TB}, 1 * GB},
      {"2 GB at most", {64 * GB, 60 * GB, 128 * TB, 128 * TB}, 2 * GB},
      {"a quarter of 2 GB of addresses", {8 * GB, 8 * GB, 2 * GB, 1900 * MB}, 512 * MB},
      {"a quarter of 4 GB of addresses", {8 * GB, 8 * GB, 4 * GB, 3900 * MB}, 1 * GB},
      {"half the memory still to be had", {16 * GB, 600 * MB, 128 * TB, 128 * TB}, 300 * MB},
      {"half the addresses still to be had", {16 * GB, 16 * GB, 2 * GB, 100 * MB}, 50 * MB},
      {"nothing left", {16 * GB, 0, 128 * TB, 128 * TB}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunMemoryBudget(c.room), c.budget) << c.what;
}

TEST(MemoryBudget, ALimitLeavesWhatIsNotUsed) {
  EXPECT_EQ(LeftUnder(100 * MB, 40 * MB), 60 * MB);
  EXPECT_EQ(LeftUnder(100 * MB, 100 * MB), 0u);
  EXPECT_EQ(LeftUnder(100 * MB, 150 * MB), 0u) << "past the limit: none, never a wrapped number";
}

}  // namespace
