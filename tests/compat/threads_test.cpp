#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/compat.h"
#include "windows.h"

namespace {

std::atomic<int64_t> counter{0};
std::atomic<int32_t> afterward{0};

// Has no exit of its own, so only TerminateThread can end it.
DWORD WINAPI Spin(LPVOID) {
  for (;;) counter.fetch_add(1);
}

DWORD WINAPI SleepThenMark(LPVOID) {
  Sleep(200);
  afterward = 1;
  return 0;
}

DWORD WINAPI Allocate(LPVOID) {
  // Lives inside the C library most of the time: allocation, formatting, freeing.
  for (;;) {
    // The size varies from 4096 to 4607 bytes with the counter, and the formatting below is
    // bounded by the smallest of these.
    char* block = static_cast<char*>(std::malloc(4096 + size_t(counter.load() % 512)));
    std::snprintf(block, 4096, "%lld", static_cast<long long>(counter.fetch_add(1)));
    std::free(block);
  }
}

DWORD WINAPI Return9(LPVOID parameter) {
  *static_cast<int*>(parameter) = 1;
  return 9;
}

DWORD WINAPI SetAfterAMoment(LPVOID event) {
  Sleep(20);
  SetEvent(static_cast<HANDLE>(event));
  return 0;
}

// A wait for any of several events answers the first one set in the caller's order, takes
// an auto-reset one (a manual one stays set), wakes when another thread sets one while it
// sleeps, runs out of time when none is, and refuses what it does not offer.
TEST(Threads, AWaitForAnyOfSeveralEventsTakesTheFirstSet) {
  HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(autoReset && manual);
  HANDLE both[2] = {autoReset, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), WAIT_TIMEOUT);
  SetEvent(manual);
  SetEvent(autoReset);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  ResetEvent(manual);
  HANDLE setter = CreateThread(nullptr, 0, SetAfterAMoment, autoReset, 0, nullptr);
  ASSERT_NE(setter, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  WaitForSingleObject(setter, INFINITE);
  HANDLE withAThread[2] = {autoReset, setter};
  EXPECT_EQ(WaitForMultipleObjects(2, withAThread, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
  CloseHandle(autoReset);
  CloseHandle(manual);
}

TEST(Threads, StartAtOnceAndReportTheirExitCode) {
  int ran = 0;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, Return9, &ran, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran, 1);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_HIGHEST);
  CloseHandle(t);
}

TEST(Threads, ATerminatedThreadNeverRunsAgain) {
  HANDLE spinner = CreateThread(nullptr, 0, Spin, nullptr, 0, nullptr);
  while (counter.load() < 1000) Sleep(1);
  ASSERT_TRUE(TerminateThread(spinner, 3));
  // Read after TerminateThread returns: the thread must have stopped by then, so even one more
  // increment during the sleep fails the test.
  const int64_t frozen = counter.load();
  Sleep(50);
  EXPECT_EQ(counter.load(), frozen);
  DWORD code = 0;
  GetExitCodeThread(spinner, &code);
  EXPECT_EQ(code, 3u);

  afterward = 0;
  HANDLE sleeper = CreateThread(nullptr, 0, SleepThenMark, nullptr, 0, nullptr);
  Sleep(20);
  TerminateThread(sleeper, 0);
  // Together with the 20 ms above this passes the sleeper's 200 ms, so a thread that was still
  // alive would have set the mark by now.
  Sleep(300);
  EXPECT_EQ(afterward.load(), 0);
  EXPECT_EQ(WaitForSingleObject(sleeper, 0), WAIT_OBJECT_0);
}

TEST(Threads, TerminatedInsideTheCLibraryLeavesTheRestWorking) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator fills a size class under one lock for every thread: a
  // thread parked while it fills one holds it for good, and the next malloc of that size
  // anywhere waits forever (seen: 1 hang in about 10 runs).
  GTEST_SKIP() << "AddressSanitizer's allocator takes a lock shared by every thread, which "
                  "a thread parked inside it keeps";
#endif
  counter = 0;
  HANDLE t = CreateThread(nullptr, 0, Allocate, nullptr, 0, nullptr);
  while (counter.load() < 20000) Sleep(1);
  TerminateThread(t, 0);
  // This thread still allocates, formats and prints.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::to_string(i);
  char* block = static_cast<char*>(std::malloc(1 << 20));
  ASSERT_NE(block, nullptr);
  std::free(block);
  std::fprintf(stderr, "still printing (%zu)\n", text.size());
}

// Global because the window procedure has no parameter for it. It is set before the handler can
// run, since the handler runs only when the test's own thread handles messages.
HANDLE senderThread;
LRESULT CALLBACK KillSender(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    TerminateThread(senderThread, 0);
    return 5;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI SendAndMark(LPVOID window) {
  SendMessageW(static_cast<HWND>(window), WM_USER, 0, 0);
  afterward = 1;  // must never happen: the handler terminated this thread
  return 0;
}

TEST(Threads, ASenderTerminatedWhileItWaitsNeverReturns) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = KillSender;
  wc.lpszClassName = L"KillSender";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"KillSender", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  afterward = 0;
  senderThread = CreateThread(nullptr, 0, SendAndMark, w, 0, nullptr);
  MSG msg;
  // The sender waits inside SendMessageW until this thread handles the message, so the loop has to
  // keep peeking; a plain infinite wait would leave both threads waiting for each other.
  while (WaitForSingleObject(senderThread, 0) != WAIT_OBJECT_0) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      Sleep(1);
  }
  Sleep(50);
  EXPECT_EQ(afterward.load(), 0);
  DestroyWindow(w);
}

}  // namespace
