/*
 * Turns an affinity mask or processor count into a thread count, each function calling the one
 * above it.
 */
#include "base/thread_setting.h"

#include <bit>
#include <cstdlib>

int ThreadsFromSetting(const char* setting, int processors) {
  if (processors < 1) processors = 1;
  if (!setting) return processors;
  char* end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  // With 8 processors, "3" gives 3, while "12", "3x" and "0" all give 8.
  return end != setting && *end == 0 && value >= 1 && value < processors ? int(value) : processors;
}

int ThreadsFromEnvironment(int processors) {
  return ThreadsFromSetting(std::getenv("PLENWICK_THREADS"), processors);
}

int ThreadsForProcessorMask(uint64_t processors) {
  const int count = std::popcount(processors);
  return ThreadsFromEnvironment(count < 1 ? 1 : count);
}
