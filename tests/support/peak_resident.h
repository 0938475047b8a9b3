// The peak resident size of this process, for tests that measure what a piece of work holds
// (Linux: /proc/self/status's VmHWM; clear_refs 5 resets it to what is resident now).
#pragma once
#include <cstddef>
#include <cstdio>

// The peak resident size in bytes; 0 when the system does not say.
inline size_t PeakResident() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  size_t kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
  std::fclose(status);
  return kb * 1024;
}

// Resets the peak to what is resident now; false when the system cannot.
inline bool ResetPeakResident() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool done = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && done;
}
