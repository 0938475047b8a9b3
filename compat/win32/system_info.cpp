// The machine as the kernel reports it: its memory and the processors this process may use.
#include <sched.h>
#include <unistd.h>

#include <windows.h>

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long free = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return FALSE;
  *status = MEMORYSTATUSEX{};
  status->dwLength = sizeof(MEMORYSTATUSEX);
  status->ullTotalPhys = ULONGLONG(pages) * ULONGLONG(size);
  status->ullAvailPhys = free > 0 ? ULONGLONG(free) * ULONGLONG(size) : 0;
  if (status->ullTotalPhys > 0)
    status->dwMemoryLoad = DWORD(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
  return TRUE;
}

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(intptr_t(-1));  // the pseudo-handle, as the platform's
}

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
  if (process != GetCurrentProcess() || !processMask || !systemMask) return FALSE;
  // The processors this process may run on (taskset, cgroups), the first 64 of them.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return FALSE;
  constexpr int Bits = int(sizeof(DWORD_PTR) * 8);
  DWORD_PTR mask = 0;
  for (int cpu = 0; cpu < Bits; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) mask |= DWORD_PTR(1) << cpu;
  const long online = sysconf(_SC_NPROCESSORS_CONF);
  *processMask = mask;
  *systemMask = online >= Bits ? ~DWORD_PTR(0) : (DWORD_PTR(1) << (online > 0 ? online : 1)) - 1;
  return TRUE;
}
