// The machine as the kernel reports it: its memory and the processors this process may use.
//
// The memory this process may have is not the machine's: a memory cgroup (a container, a
// systemd slice) kills a process that goes past its limit, and an address-space or data
// limit (ulimit -v, -d) fails its allocations. GlobalMemoryStatusEx folds both in, the way
// the platform's own numbers describe a process's room:
// - ullTotalPhys and ullAvailPhys: the machine's memory, each no more than what the tightest
//   memory cgroup of this process (its own or one above it, cgroup v2's memory.max less
//   memory.current, or v1's memory.limit_in_bytes less memory.usage_in_bytes) allows; the
//   machine's available memory is MemAvailable (free memory and the cache it can drop);
// - ullTotalVirtual and ullAvailVirtual: the user address space, or the address-space and
//   data limits when they are lower, less what the process has mapped already.
// Each limit leaves what base/memory_budget.h's LeftUnder says; what a run makes of the room
// is worked out there too (RunMemoryBudget).
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "base/memory_budget.h"
#include "win32/compat.h"

namespace {

// Where /proc and /sys are read from: "" for the system's own, a folder for tests.
std::string SystemRoot;

// The first number of a file; false when the file is missing or holds none ("max").
bool ReadNumber(const std::string& path, uint64_t* value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  unsigned long long number = 0;
  const bool ok = std::fscanf(file, "%llu", &number) == 1;
  std::fclose(file);
  if (ok) *value = number;
  return ok;
}

// The tightest room of the cgroups from folder (a cgroup's folder under its hierarchy's
// mount) up to the mount itself: at each level that has a limit, the limit less the use.
// Returns false when no level has one.
bool RoomOnTheWay(const std::string& mount, std::string path, const char* limitName,
                  const char* usageName, uint64_t* limit, uint64_t* room) {
  bool found = false;
  for (;;) {
    uint64_t level = 0, used = 0;
    const std::string folder = mount + path;
    // v1 reports "no limit" as a huge number; anything past 2^60 bytes is none.
    if (ReadNumber(folder + "/" + limitName, &level) && level < (uint64_t(1) << 60)) {
      ReadNumber(folder + "/" + usageName, &used);
      const uint64_t left = LeftUnder(level, used);
      *limit = found ? std::min(*limit, level) : level;
      *room = found ? std::min(*room, left) : left;
      found = true;
    }
    if (path.empty() || path == "/") break;
    const size_t cut = path.find_last_of('/');
    path = cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
  }
  return found;
}

// The memory cgroups of this process, from /proc/self/cgroup: the v2 line "0::/path" and
// the v1 line whose controllers hold "memory". The tightest limit and room; false when no
// cgroup limits the process.
bool CgroupMemory(uint64_t* limit, uint64_t* room) {
  std::FILE* file = std::fopen((SystemRoot + "/proc/self/cgroup").c_str(), "r");
  if (!file) return false;
  bool found = false;
  char line[4096];
  while (std::fgets(line, sizeof line, file)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = text.substr(first + 1, second - first - 1);
    const std::string path = text.substr(second + 1);
    uint64_t l = 0, r = 0;
    bool here = false;
    if (controllers.empty()) {
      // cgroup v2: mounted at /sys/fs/cgroup, or beside v1 at /sys/fs/cgroup/unified.
      const std::string base = SystemRoot + "/sys/fs/cgroup";
      here = RoomOnTheWay(base, path, "memory.max", "memory.current", &l, &r) ||
             RoomOnTheWay(base + "/unified", path, "memory.max", "memory.current", &l, &r);
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      here = RoomOnTheWay(SystemRoot + "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                          "memory.usage_in_bytes", &l, &r);
    }
    if (!here) continue;
    *limit = found ? std::min(*limit, l) : l;
    *room = found ? std::min(*room, r) : r;
    found = true;
  }
  std::fclose(file);
  return found;
}

// What the process has mapped (VmSize) and its data (private writable mappings and the
// stack, what RLIMIT_DATA counts), in bytes, from /proc/self/statm.
void ProcessSize(uint64_t* mapped, uint64_t* data) {
  *mapped = *data = 0;
  std::FILE* file = std::fopen((SystemRoot + "/proc/self/statm").c_str(), "r");
  if (!file) return;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, heap = 0;
  if (std::fscanf(file, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &library,
                  &heap) == 6) {
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    *mapped = size * page;
    *data = heap * page;
  }
  std::fclose(file);
}

// What the machine can still give (MemAvailable: free memory and the cache it can drop), in
// bytes; false when the kernel does not say.
bool AvailableMemory(uint64_t* bytes) {
  std::FILE* file = std::fopen((SystemRoot + "/proc/meminfo").c_str(), "r");
  if (!file) return false;
  bool found = false;
  char line[256];
  while (!found && std::fgets(line, sizeof line, file)) {
    unsigned long long kilobytes = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
      *bytes = uint64_t(kilobytes) * 1024;
      found = true;
    }
  }
  std::fclose(file);
  return found;
}

// The C library's defaults keep what a picture frees. A block it frees stays with its
// arena (the size from which blocks are the system's own rises with each large one freed,
// up to 32 MB), so a picture's blocks, freed on one thread after another, add up far past
// what is in use at once: every block from 1 MB up is the system's own and goes back to it
// when freed, as the Windows heap gives back its large blocks. (20 wallpapers on 15 cores:
// a peak of 550 MB before, 470 MB after, in the same time.) Under an address-space or data
// limit the arenas themselves, one per thread that allocates at once and each 64 MB of
// addresses, would take the limit with a few threads: then the threads share one. Below
// that size a heap keeps up to 4 MB free at its top instead of 128 KB: handing back the
// top at every free made each small picture fault its buffers in anew (300 icons on one
// thread: 4.3 s of processor time before, 1.6 s after, the same peak). Set before main,
// while there is one thread.
const bool FittedToTheLimits = [] {
  struct rlimit as, data;
  const bool addresses = (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ||
                         (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
  if (addresses) mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  return true;
}();

}  // namespace

void CompatSetSystemRoot(const char* root) { SystemRoot = root ? root : ""; }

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
  uint64_t available = 0;
  if (AvailableMemory(&available)) status->ullAvailPhys = available;
  status->ullAvailPhys = std::min<ULONGLONG>(status->ullAvailPhys, status->ullTotalPhys);
  uint64_t limit = 0, room = 0;
  if (CgroupMemory(&limit, &room)) {
    status->ullTotalPhys = std::min<ULONGLONG>(status->ullTotalPhys, limit);
    status->ullAvailPhys = std::min<ULONGLONG>(status->ullAvailPhys, room);
  }
  if (status->ullTotalPhys > 0)
    status->dwMemoryLoad = DWORD(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);

  // The user half of a 64-bit address space (47 bits), or all of a 32-bit one.
  uint64_t total = sizeof(void*) == 8 ? uint64_t(1) << 47 : uint64_t(3) << 30;
  uint64_t mapped = 0, data = 0;
  ProcessSize(&mapped, &data);
  uint64_t avail = LeftUnder(total, mapped);
  struct rlimit bound;
  if (getrlimit(RLIMIT_AS, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY) {
    total = std::min<uint64_t>(total, bound.rlim_cur);
    avail = std::min<uint64_t>(avail, LeftUnder(bound.rlim_cur, mapped));
  }
  if (getrlimit(RLIMIT_DATA, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY) {
    total = std::min<uint64_t>(total, bound.rlim_cur);
    avail = std::min<uint64_t>(avail, LeftUnder(bound.rlim_cur, data));
  }
  status->ullTotalVirtual = total;
  status->ullAvailVirtual = avail;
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
