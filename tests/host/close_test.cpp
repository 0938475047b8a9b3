/*
 * Drives the close protocol of the main window with process functions that spin, return, request a
 * close or report a runtime error. A test that uses one sets ProcessFunction before creating the
 * window and starting the thread. The close then comes from a WM_CLOSE sent by the test, or from
 * the process thread or a reported error. The outcome is read from the window, the CloseAllowed
 * and ProcessFinished flags, the thread's handle, and the shared atomics work and after, which
 * show how far the thread got.
 */
#include "host_fixture.h"

#include <atomic>

#include "base/runtime_error.h"

namespace {

std::atomic<int64_t> work{0};
std::atomic<int32_t> after{0};

// Has no way out of its loop, so a thread running it ends only by being killed.
void Spin() {
  for (;;) work.fetch_add(1);
}
void ReturnAtOnce() {}
void FinishWithRequestClose() {
  RequestClose();
  after = 1;  // the thread is left alone after the window is gone
}
void FailOnTheProcessThread() {
  ReportRuntimeError(L"Sprite missing");
  after = 1;  // never: the close kills this thread inside the call
}

bool WindowGone() { return !IsWindow(MainWindow); }

class CloseTest : public HostTest {
 protected:
  // The atomics outlive a test: a count left by an earlier Spin would let WaitForWork pass before
  // the new thread runs.
  void SetUp() override {
    HostTest::SetUp();
    work = 0;
    after = 0;
  }
  // Waits (dispatching) until the process thread is past its start and working.
  void WaitForWork() {
    Pump([] { return work.load() > 0; });
    EXPECT_EQ(ProcessFinished.load(), 0);
    EXPECT_EQ(CloseAllowed.load(), 0);
  }
  // The wait comes first because the count may still grow until the thread has ended; after that,
  // two equal readings 20 ms apart show that nothing is spinning.
  void ExpectKilled() {
    EXPECT_EQ(WaitForSingleObject(ProcessThread, 5000), WAIT_OBJECT_0);
    const int64_t frozen = work.load();
    Sleep(20);
    EXPECT_EQ(work.load(), frozen);
  }
};

// The rows of the close protocol: flags, what a WM_CLOSE does, what becomes of the thread.
TEST_F(CloseTest, BeforeTheThreadStartsWithAProcessFunctionTheWindowCloses) {
  ProcessFunction = Spin;
  HWND w = CreateMainWindow();
  // The window belongs to this thread, so SendMessageW returns only after the close is handled and
  // IsWindow can be checked without Pump.
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(CloseAllowed.load(), 1);
}

TEST_F(CloseTest, BeforeTheThreadStartsWithoutAProcessFunctionTheCloseIsRefused) {
  HWND w = CreateMainWindow();
  // The result 1 marks a refused close; an accepted one gives 0.
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(CloseTest, InTheFirstMillisecondsTheThreadIsKilledAndTheWindowCloses) {
  ProcessFunction = Spin;
  HWND w = CreateMainWindow();
  StartProcessThread();
  // Nothing has waited for Spin yet, so closing is still allowed; WaitForWork sees the flag at 0
  // once the work runs.
  EXPECT_EQ(CloseAllowed.load(), 1);
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  ExpectKilled();
}

TEST_F(CloseTest, WhileTheApplicationWorksTheThreadIsKilledAndTheWindowCloses) {
  ProcessFunction = Spin;
  HWND w = CreateMainWindow();
  StartProcessThread();
  WaitForWork();
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(CloseAllowed.load(), 1);
  ExpectKilled();
}

TEST_F(CloseTest, WithoutAProcessFunctionEveryCloseIsAllowed) {
  HWND w = CreateMainWindow();
  StartProcessThread();
  EXPECT_EQ(ProcessThread, nullptr);
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(CloseTest, AProcessFunctionThatReturnsClosesTheWindowAtOnce) {
  ProcessFunction = ReturnAtOnce;
  CreateMainWindow();
  StartProcessThread();
  Pump(WindowGone);
  EXPECT_EQ(ProcessFinished.load(), 1);
  EXPECT_EQ(CloseAllowed.load(), 1);
  EXPECT_EQ(WaitForSingleObject(ProcessThread, 5000), WAIT_OBJECT_0);
}

TEST_F(CloseTest, RequestCloseDestroysTheWindowAndLeavesTheThreadAlone) {
  ProcessFunction = FinishWithRequestClose;
  CreateMainWindow();
  StartProcessThread();
  Pump(WindowGone);
  EXPECT_EQ(WaitForSingleObject(ProcessThread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(after.load(), 1);
}

TEST_F(CloseTest, RuntimeErrorOnTheProcessThreadShowsTheBoxAndNeverReturns) {
  ProcessFunction = FailOnTheProcessThread;
  CreateMainWindow();
  StartProcessThread();
  Pump(WindowGone);
  EXPECT_EQ(WaitForSingleObject(ProcessThread, 5000), WAIT_OBJECT_0);
  Sleep(20);
  EXPECT_EQ(after.load(), 0);
  EXPECT_EQ(Events, std::vector<std::string>{"box:Process Runtime Error:Sprite missing"});
}

TEST_F(CloseTest, RuntimeErrorOnTheMainThreadKillsTheWorkAndReturns) {
  ProcessFunction = Spin;
  CreateMainWindow();
  StartProcessThread();
  WaitForWork();
  ReportRuntimeError(L"Out of memory");
  // No Pump is needed: the window is already gone when the call returns.
  EXPECT_TRUE(WindowGone());
  ExpectKilled();
  EXPECT_EQ(Events, std::vector<std::string>{"box:Process Runtime Error:Out of memory"});
}

TEST_F(CloseTest, ThreadPriorityFollowsTheSetting) {
  // Settings outside 0 to 2, here 3 and -1, fall back to normal priority.
  struct Case {
    int32_t setting;
    int priority;
  } cases[] = {{0, THREAD_PRIORITY_NORMAL},
               {1, THREAD_PRIORITY_HIGHEST},
               {2, THREAD_PRIORITY_TIME_CRITICAL},
               {3, THREAD_PRIORITY_NORMAL},
               {-1, THREAD_PRIORITY_NORMAL}};
  for (const Case& c : cases) {
    ThreadPriority = c.setting;
    ProcessFunction = ReturnAtOnce;
    CreateMainWindow();
    StartProcessThread();
    EXPECT_EQ(GetThreadPriority(ProcessThread), c.priority) << c.setting;
    Pump(WindowGone);
  }
  // The last case leaves the global at -1.
  ThreadPriority = 0;
}

}  // namespace
