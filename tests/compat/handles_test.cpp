// The handle table: what it refuses, how long it keeps what a wait holds, how waits sleep,
// and that a thread's record goes once its handle and its thread are both gone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "folders.h"
#include "threads.h"
#include "windows.h"

namespace {

DWORD WINAPI Return9(LPVOID) { return 9; }

DWORD WINAPI WaitForTheEvent(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

// Windows refuses a handle it does not hold with ERROR_INVALID_HANDLE, whether it never
// was one, was closed already or names an object of another kind.
TEST(Handles, UnknownClosedAndOtherKindsAreRefused) {
  alignas(64) static unsigned char neverAHandle[1 << 18];  // zeroed: reads as a thread record would
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  HANDLE file = CreateFileW(Wide(folder.path() + "/a").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, Return9, nullptr, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(event && thread);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);

  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(neverAHandle, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(neverAHandle));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // Of another kind: a thread is no event, an event no thread, a file neither.
  EXPECT_FALSE(SetEvent(thread));
  EXPECT_FALSE(SetEvent(file));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(event, "x", 1, &written, nullptr));

  for (HANDLE handle : {file, event, thread}) {
    EXPECT_TRUE(CloseHandle(handle));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
}

long VoluntarySwitches() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

DWORD WINAPI WaitForTheThread(LPVOID thread) {
  return WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE) == WAIT_OBJECT_0 ? 1 : 2;
}

// A wait for a thread sleeps until the thread ends (or its time is up): a wait that polls
// wakes hundreds of times in 300 ms, a blocking one a few. A thread terminated while
// another waits for it ends that wait.
TEST(Handles, AWaitForAThreadSleepsUntilItEnds) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitForTheEvent, never, 0, nullptr);
  ASSERT_TRUE(never && thread);
  const long before = VoluntarySwitches();
  EXPECT_EQ(WaitForSingleObject(thread, 300), WAIT_TIMEOUT);
  EXPECT_LT(VoluntarySwitches() - before, 30);

  HANDLE waiter = CreateThread(nullptr, 0, WaitForTheThread, thread, 0, nullptr);
  ASSERT_NE(waiter, nullptr);
  EXPECT_EQ(WaitForSingleObject(waiter, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(TerminateThread(thread, 4));
  ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(waiter, &code));
  EXPECT_EQ(code, 1u);
  CloseHandle(waiter);
  CloseHandle(thread);
  CloseHandle(never);
}

// The state letter of one of this process's threads (R running, S sleeping, ...).
char ThreadState(long tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
  FILE* stat = std::fopen(path, "r");
  if (!stat) return '?';
  char text[512] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  const std::string line(text, got);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

struct HeldWait {
  HANDLE event = nullptr;
  HANDLE other = nullptr;  // set: the wait is for either of the two
  std::atomic<long> tid{0};
  std::atomic<int32_t> returned{0};
  DWORD result = 0;
};

DWORD WINAPI WaitHeld(LPVOID argument) {
  auto* held = static_cast<HeldWait*>(argument);
  held->tid.store(long(syscall(SYS_gettid)));
  if (held->other) {
    HANDLE both[2] = {held->event, held->other};
    held->result = WaitForMultipleObjects(2, both, FALSE, INFINITE);
  } else {
    held->result = WaitForSingleObject(held->event, 1500);
  }
  held->returned.store(1);
  return 0;
}

// Starts a waiter and returns once it sleeps (inside its wait); false when it never did.
bool StartSleepingWaiter(HeldWait* held, HANDLE* thread) {
  *thread = CreateThread(nullptr, 0, WaitHeld, held, 0, nullptr);
  if (!*thread) return false;
  for (int i = 0; i < 5000; ++i) {
    const long tid = held->tid.load();
    if (tid && ThreadState(tid) == 'S') return true;
    Sleep(1);
  }
  return false;
}

// Closing an event's handle while a wait holds the event leaves the wait working, as
// Windows keeps an object while a wait holds it: the single wait runs out its time, the
// wait for any of two answers the other one. An event freed under the wait shows as a use
// after free under AddressSanitizer, or as a wait that never ends inside the freed lock.
TEST(Handles, AnEventOutlivesItsHandleWhileAWaitHoldsIt) {
  HeldWait single;
  single.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(single.event, nullptr);
  HANDLE thread = nullptr;
  if (!StartSleepingWaiter(&single, &thread)) GTEST_SKIP() << "the waiter never slept";
  const bool closedDuringTheWait = !single.returned.load();
  EXPECT_TRUE(CloseHandle(single.event));
  // Bounded: a wait left inside a freed event may never come back.
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0) << "the wait never ended";
  CloseHandle(thread);
  if (!closedDuringTheWait) GTEST_SKIP() << "the wait ran out before the close";
  EXPECT_EQ(single.result, WAIT_TIMEOUT);

  HeldWait any;
  any.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  any.other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(any.event && any.other);
  if (!StartSleepingWaiter(&any, &thread)) GTEST_SKIP() << "the waiter never slept";
  EXPECT_TRUE(CloseHandle(any.event));
  EXPECT_TRUE(SetEvent(any.other));
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0) << "the wait never ended";
  EXPECT_EQ(any.result, WAIT_OBJECT_0 + 1);
  CloseHandle(thread);
  CloseHandle(any.other);
}

// A record is freed once its thread has ended and its handle is closed, in either order;
// one that was never freed would hold about 124 KB of queues for good.
TEST(Handles, ThreadRecordsGoWithTheirHandleAndThread) {
  const size_t before = compat::ThreadRecordCount();
  for (int i = 0; i < 300; ++i) {  // the thread ends first
    HANDLE thread = CreateThread(nullptr, 0, Return9, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(thread));
  }
  // The wait returns once the thread's function has returned; the thread's last steps, and
  // so the last record's going, may come a moment after.
  for (int i = 0; i < 10000 && compat::ThreadRecordCount() > before; ++i) Sleep(1);
  EXPECT_LE(compat::ThreadRecordCount(), before);

  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  for (int i = 0; i < 300; ++i) {  // the handle is closed first
    HANDLE thread = CreateThread(nullptr, 0, WaitForTheEvent, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(CloseHandle(thread));
  }
  EXPECT_GE(compat::ThreadRecordCount(), before + 300);
  SetEvent(go);
  for (int i = 0; i < 10000 && compat::ThreadRecordCount() > before; ++i) Sleep(1);
  EXPECT_LE(compat::ThreadRecordCount(), before);
  CloseHandle(go);
}

}  // namespace
