// The machine's memory as the kernel reports it.
#include <unistd.h>

#include <windows.h>

// Multiplies page counts by the page size; a dwLength not preset to the structure's size, or no
// usable total, returns FALSE with the structure untouched.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long free = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return FALSE;
  *status = MEMORYSTATUSEX{};
  status->dwLength = sizeof(MEMORYSTATUSEX);
  status->ullTotalPhys = ULONGLONG(pages) * ULONGLONG(size);
  // sysconf gives -1 on failure, which would turn into a huge unsigned count; taken as 0, it makes
  // the load 100.
  status->ullAvailPhys = free > 0 ? ULONGLONG(free) * ULONGLONG(size) : 0;
  if (status->ullTotalPhys > 0)
    status->dwMemoryLoad = DWORD(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
  return TRUE;
}
