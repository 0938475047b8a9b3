#include "host_fixture.h"

#include <atomic>
#include <memory>

#include "base/runtime_error.h"
#include "host/close_request.h"
#include "sync/sync.h"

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

// A thread that ends itself at a stop point leaves the way a returning one does: its locals'
// destructors run (a terminated thread runs none) and nothing after the stop point does.
std::atomic<int32_t> unwound{0};
std::atomic<int32_t> saved{0};
struct Unwinds {
  ~Unwinds() { unwound = 1; }
};
HANDLE neverSet = nullptr;
std::atomic<int32_t> releaseBox{0};

void SleepForever() {
  Unwinds u;
  work = 1;
  ProcessSleep(INFINITE);
  after = 1;
}
// Far longer than any grace a close gives: only a wait the request wakes ends in time.
void SleepAMinute() {
  Unwinds u;
  work = 1;
  ProcessSleep(60000);
  after = 1;
}
void WaitForAnEventNobodySets() {
  Unwinds u;
  work = 1;
  ProcessWait(neverSet, 60000);
  after = 1;
}
void PresentForever() {
  Unwinds u;
  for (;;) {
    work.fetch_add(1);
    Present();
  }
}
void SitInABox() {
  Unwinds u;
  work = 1;
  ProcessMessageBox(L"Still open", L"Box", MB_OK);
  after = 1;
}
// A condition nobody wakes, waited for under a hold as programs write it. The waiter is on the
// heap: one the close left on the queue would be found by the wake the test makes afterwards,
// in freed memory.
Sync::Mutex gate;
Sync::Condition opened;
bool open = false;  // gate; never set
void WaitOnAConditionNobodyWakes() {
  Unwinds u;
  auto waiter = std::make_unique<StopPointWaiter>();
  Sync::Hold hold(gate);
  work = 1;
  while (!open) opened.Wait(gate, *waiter);
  after = 1;
}
// A program that reads the request finishes its save, then ends at its next framework call.
void SaveBeforeTheEnd() {
  Unwinds u;
  work = 1;
  while (CloseRequested.load() == 0) {}
  saved = 1;
  Present();
  after = 1;
}

class CloseTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    work = 0;
    after = 0;
    unwound = 0;
    saved = 0;
    ProcessThreadKilled = 0;
  }
  // Waits (dispatching) until the process thread is past its start and working.
  void WaitForWork() {
    Pump([] { return work.load() > 0; });
    EXPECT_EQ(ProcessFinished.load(), 0);
    EXPECT_EQ(CloseAllowed.load(), 0);
  }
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
  EXPECT_EQ(ProcessThreadKilled.load(), 1);
  EXPECT_EQ(unwound.load(), 0);
}

// A close while the thread waits in the framework, or as soon as it next calls it: the
// thread ends itself there, the window closes, and nothing is terminated.
TEST_F(CloseTest, AThreadAtAStopPointEndsItselfOnTheClose) {
  neverSet = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(neverSet, nullptr);
  // The box stays open until the test is over: only the close can end it.
  CompatMessageBoxHook = [](HWND, const wchar_t*, const wchar_t*, UINT) {
    for (int i = 0; i < 30000 && releaseBox.load() == 0; ++i) Sleep(1);
    return IDOK;
  };
  struct Case {
    const char* name;
    void (*function)();
    int32_t saves;
  } cases[] = {{"sleep", SleepForever, 0},
               {"long sleep", SleepAMinute, 0},
               {"wait", WaitForAnEventNobodySets, 0},
               {"condition", WaitOnAConditionNobodyWakes, 0},
               {"present", PresentForever, 0},
               {"box", SitInABox, 0},
               {"save first", SaveBeforeTheEnd, 1}};
  for (const Case& c : cases) {
    work = 0;
    after = 0;
    unwound = 0;
    saved = 0;
    ProcessThreadKilled = 0;
    ProcessFunction = c.function;
    HWND w = CreateMainWindow();
    StartProcessThread();
    WaitForWork();
    EXPECT_EQ(CloseRequested.load(), 0) << c.name;
    EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 0) << c.name;
    EXPECT_FALSE(IsWindow(w)) << c.name;
    EXPECT_EQ(CloseRequested.load(), 1) << c.name;
    EXPECT_EQ(WaitForSingleObject(ProcessThread, 5000), WAIT_OBJECT_0) << c.name;
    EXPECT_EQ(ProcessThreadKilled.load(), 0) << c.name;
    EXPECT_EQ(unwound.load(), 1) << c.name;
    EXPECT_EQ(after.load(), 0) << c.name;
    EXPECT_EQ(saved.load(), c.saves) << c.name;
  }
  // The condition's waiter went with the thread's unwinding, off the queue, and the hold let
  // the mutex go: a wake now finds nobody.
  {
    Sync::Hold hold(gate);
    opened.WakeAll();
  }
  releaseBox = 1;
  CloseHandle(neverSet);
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
  EXPECT_EQ(ProcessThreadKilled.load(), 0);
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
