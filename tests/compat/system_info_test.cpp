// The memory the process may have: GlobalMemoryStatusEx within the memory cgroups (read
// from a folder laid out like /proc and /sys) and the process's own limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "tests/support/own_process.h"
#include "win32/compat.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

MEMORYSTATUSEX Status() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  EXPECT_TRUE(GlobalMemoryStatusEx(&status));
  return status;
}

// Each case is a system root: /proc/self/cgroup and the files of the groups it names.
TEST(MemoryStatus, TheTightestCgroupOnTheWayUp) {
  char name[] = "/tmp/plenwick-sysroot-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path root = name;
  struct File {
    const char* path;
    std::string text;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    uint64_t total, avail;  // 0: the machine's own
  } cases[] = {
      {"v2: the group's own memory.max less memory.current",
       {{"proc/self/cgroup", "0::/app/run\n"},
        {"sys/fs/cgroup/app/run/memory.max", std::to_string(1024 * MB) + "\n"},
        {"sys/fs/cgroup/app/run/memory.current", std::to_string(100 * MB) + "\n"}},
       1024 * MB,
       924 * MB},
      {"v2: a parent tighter than the group, and max meaning none",
       {{"proc/self/cgroup", "0::/app/run\n"},
        {"sys/fs/cgroup/app/run/memory.max", "max\n"},
        {"sys/fs/cgroup/app/memory.max", std::to_string(512 * MB) + "\n"},
        {"sys/fs/cgroup/app/memory.current", std::to_string(500 * MB) + "\n"}},
       512 * MB,
       12 * MB},
      {"v2 beside v1, at unified",
       {{"proc/self/cgroup", "1:name=systemd:/\n0::/u\n"},
        {"sys/fs/cgroup/unified/u/memory.max", std::to_string(300 * MB) + "\n"},
        {"sys/fs/cgroup/unified/u/memory.current", std::to_string(20 * MB) + "\n"}},
       300 * MB,
       280 * MB},
      {"v1: memory.limit_in_bytes less memory.usage_in_bytes, among other controllers",
       {{"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/box/one\n0::/\n"},
        {"sys/fs/cgroup/memory/box/one/memory.limit_in_bytes", std::to_string(2048 * MB) + "\n"},
        {"sys/fs/cgroup/memory/box/one/memory.usage_in_bytes", std::to_string(48 * MB) + "\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       2048 * MB,
       2000 * MB},
      {"over its limit: nothing left",
       {{"proc/self/cgroup", "4:memory:/full\n"},
        {"sys/fs/cgroup/memory/full/memory.limit_in_bytes", std::to_string(64 * MB) + "\n"},
        {"sys/fs/cgroup/memory/full/memory.usage_in_bytes", std::to_string(80 * MB) + "\n"}},
       64 * MB,
       1},
      {"no limit anywhere", {{"proc/self/cgroup", "0::/free\n"}}, 0, 0},
  };
  const MEMORYSTATUSEX machine = Status();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "proc");
    fs::remove_all(root / "sys");
    for (const File& f : c.files) {
      fs::create_directories((root / f.path).parent_path());
      std::ofstream(root / f.path) << f.text;
    }
    // The machine's /proc/meminfo and statm stand in the fake root too, as they are.
    fs::copy_file("/proc/meminfo", root / "proc/meminfo");
    fs::copy_file("/proc/self/statm", root / "proc/self/statm");
    CompatSetSystemRoot(root.c_str());
    const MEMORYSTATUSEX status = Status();
    CompatSetSystemRoot(nullptr);
    if (c.total == 0) {
      EXPECT_EQ(status.ullTotalPhys, machine.ullTotalPhys);
    } else {
      EXPECT_EQ(status.ullTotalPhys, std::min<uint64_t>(c.total, machine.ullTotalPhys));
      // 1: none at all; otherwise the room, or less when the machine has less free.
      if (c.avail == 1)
        EXPECT_EQ(status.ullAvailPhys, 0u);
      else
        EXPECT_LE(status.ullAvailPhys, c.avail);
      EXPECT_GE(status.ullAvailPhys + 1, std::min<uint64_t>(c.avail, machine.ullAvailPhys / 2));
    }
  }
  fs::remove_all(root);
}

// What a limit counts of this process now, in bytes: all it maps (RLIMIT_AS) or its data
// (RLIMIT_DATA), from /proc/self/statm.
uint64_t CountedBy(int resource) {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  statm >> size >> resident >> shared >> text >> library >> data;
  return (resource == RLIMIT_AS ? size : data) * uint64_t(sysconf(_SC_PAGESIZE));
}

// The address-space and data limits bound the virtual figures, less what is mapped. Each
// limit is set 64 GB above what it counts already, which a sanitizer's shadow makes large.
TEST(MemoryStatus, TheAddressSpaceLimits) {
  const MEMORYSTATUSEX free = Status();
  EXPECT_GE(free.ullTotalVirtual, uint64_t(1) << 40);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    SCOPED_TRACE(resource == RLIMIT_AS ? "RLIMIT_AS" : "RLIMIT_DATA");
    struct rlimit before;
    ASSERT_EQ(getrlimit(resource, &before), 0);
    const uint64_t counted = CountedBy(resource);
    ASSERT_GT(counted, 0u);
    const uint64_t limit = counted + (uint64_t(64) << 30);
    if (limit >= uint64_t(1) << 47 || (before.rlim_max != RLIM_INFINITY && limit > before.rlim_max))
      GTEST_SKIP() << "no room for a limit 64 GB above the " << counted << " bytes counted now";
    struct rlimit tight = before;
    tight.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(resource, &tight), 0);
    const MEMORYSTATUSEX status = Status();
    ASSERT_EQ(setrlimit(resource, &before), 0);
    EXPECT_EQ(status.ullTotalVirtual, limit);
    // What is mapped counts: all but what was unmapped since (a few pages at most).
    EXPECT_LE(status.ullAvailVirtual, limit - counted + (uint64_t(16) << 20));
    EXPECT_GT(status.ullAvailVirtual, uint64_t(32) << 30);
  }
}

// Pages the process has in memory now, in bytes.
size_t Resident() {
  std::ifstream statm("/proc/self/statm");
  size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A large block goes back to the system when it is freed, as the Windows heap gives back
// its large blocks: a picture's blocks, freed on one thread after another, must not stay
// with the process beside the ones in use. Each smaller than the one before (a freed one
// would otherwise raise the size from which blocks are the system's own), in a process
// of its own, whose heap no earlier test has shaped.
TEST(Allocation, LargeBlocksGoBackToTheSystemWhenFreed) {
  if (testsupport::AloneValue().empty()) {
    EXPECT_TRUE(testsupport::PassesAlone("1")) << "the test failed in a process of its own";
    return;
  }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer keeps freed blocks on purpose";
#endif
  const size_t before = Resident();
  for (size_t megabytes : {24, 16, 12, 2}) {
    char* block = static_cast<char*>(std::malloc(megabytes * MB));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < megabytes * MB; i += 4096) block[i] = 1;
    std::free(block);
    EXPECT_LT(Resident(), before + 4 * MB) << "after a block of " << megabytes << " MB";
  }
}

// A block below that size, freed and made again, keeps its pages: the heap does not hand
// the top of itself back to the system at each free, so a run of small pictures on one
// thread does not fault its buffers in anew for every picture (icons spent half their
// time there). A thread of its own, as every worker's blocks come from a heap of its thread.
TEST(Allocation, SmallBlocksMadeAgainKeepTheirPages) {
  if (testsupport::AloneValue().empty()) {
    EXPECT_TRUE(testsupport::PassesAlone("1")) << "the test failed in a process of its own";
    return;
  }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer has an allocator of its own";
#endif
  const size_t bytes = 768 * 1024, pages = bytes / 4096, rounds = 40;
  long faults = -1;
  std::thread([&] {
    rusage start{}, end{};
    getrusage(RUSAGE_THREAD, &start);
    for (size_t round = 0; round < rounds; ++round) {
      volatile char* block = static_cast<char*>(std::malloc(bytes));
      if (!block) return;
      for (size_t i = 0; i < bytes; i += 4096) block[i] = char(round);
      std::free(const_cast<char*>(block));
    }
    getrusage(RUSAGE_THREAD, &end);
    faults = end.ru_minflt - start.ru_minflt;
  }).join();
  ASSERT_GE(faults, 0) << "no block";
  // Faulted in once, and a few pages besides: not once a round.
  EXPECT_LT(size_t(faults), pages * 4) << "pages faulted in over " << rounds << " rounds";
}

}  // namespace
