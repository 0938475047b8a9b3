// The thread count of a parallel job from the processors it may run on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/thread_setting.h"

namespace {

TEST(ThreadsForProcessorMask, OneAProcessorAtLeastOneAndTheSettingCaps) {
  const char* before = std::getenv("PLENWICK_THREADS");
  // Copied because the pointer from getenv may not outlive the setenv and unsetenv calls below.
  const std::string saved = before ? before : "";
  unsetenv("PLENWICK_THREADS");
  struct Case {
    uint64_t mask;
    int threads;
  } cases[] = {{0, 1}, {1, 1}, {0b1011, 3}, {uint64_t(1) << 63, 1}, {~uint64_t(0), 64}};
  // Each set bit counts as one processor, wherever it stands: 0b1011 gives 3 and bit 63 alone
  // gives 1. An empty mask still gives one thread.
  for (const Case& c : cases) EXPECT_EQ(ThreadsForProcessorMask(c.mask), c.threads) << c.mask;
  setenv("PLENWICK_THREADS", "2", 1);
  EXPECT_EQ(ThreadsForProcessorMask(~uint64_t(0)), 2);
  EXPECT_EQ(ThreadsForProcessorMask(1), 1) << "the setting never adds threads";
  if (before)
    setenv("PLENWICK_THREADS", saved.c_str(), 1);
  else
    unsetenv("PLENWICK_THREADS");
}

}  // namespace
