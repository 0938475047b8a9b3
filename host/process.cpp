#include "host/process.h"

#include <cstdio>

#include "host/close_request.h"
#include "host/host.h"
#include "base/runtime_error.h"
#include "input/input.h"

void (*ProcessFunction)() = nullptr;
HANDLE ProcessThread = nullptr;
DWORD ProcessThreadId = 0;
std::atomic<int32_t> ProcessFinished{0};
std::atomic<int32_t> CloseAllowed{0};
std::atomic<int32_t> ProcessInputToken{0};
std::atomic<int32_t> ProcessThreadKilled{0};
std::atomic<int32_t> ProcessThreadStopped{0};
std::atomic<int32_t> EndAfterStop{0};
int32_t RedrawBusy = 0;

void StartProcessThread() {
  CloseAllowed = 1;
  if (!ProcessFunction) return;
  ClearCloseRequest();
  ProcessThread = CreateThread(nullptr, 0, ProcessThreadMain, MainWindow, 0, &ProcessThreadId);
  if (!ProcessThread) {
    // Without its thread the application cannot run: tell the user and close (there is
    // no thread to kill, and CloseAllowed is 1, so the close goes through).
    ReportRuntimeError(L"The process thread could not be started.");
    return;
  }
  if (ThreadPriority == 2)
    SetThreadPriority(ProcessThread, THREAD_PRIORITY_TIME_CRITICAL);
  else if (ThreadPriority == 1)
    SetThreadPriority(ProcessThread, THREAD_PRIORITY_HIGHEST);
}

namespace {
// The thread waits this long before the application runs: a close in that time (the
// window shut as soon as it appeared) ends a thread that has done nothing.
constexpr DWORD StartGraceMilliseconds = 10;
}  // namespace

DWORD WINAPI ProcessThreadMain(LPVOID) {
  EnterProcessThread();
  ProcessInputToken = InputThreadToken();
  try {
    ProcessSleep(StartGraceMilliseconds);
    ProcessFinished = 0;
    CloseAllowed = 0;
    ProcessFunction();
  } catch (const ProcessThreadStop&) {
    // The work ended at a stop point, for a close or a fatal error: whoever asked for it
    // closes the window. The thread just ends, as one that returned.
    return 0;
  }
  CloseAllowed = 1;
  ProcessFinished = 1;
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  return 0;
}

namespace {
// How long a close waits for the process thread to reach a stop point before it terminates
// it: a frame, a log line or a tile is long done by then, a thread in its own loop is not.
constexpr DWORD StopGraceMilliseconds = 1000;
// Long enough for any window teardown, short enough that a stuck one is not noticed as a
// hang; counted from the close's request, so it covers the grace too.
constexpr DWORD CloseDeadlineMilliseconds = StopGraceMilliseconds + 5000;

DWORD WINAPI WatchTheEnd(LPVOID) {
  Sleep(CloseDeadlineMilliseconds);
  EndProcessNow(ProgramExitCode.load());
}

// 1 while StopProcessThread waits for the thread: a close that comes meanwhile (dispatched
// by the wait below) is left to it. Main thread only.
int32_t stopping = 0;

// Waits up to milliseconds for the process thread's end while the window goes on being
// served: what the thread sends it is answered, paints and ticks go on, so the thread can
// reach its next stop point. True once the thread has ended.
bool ServeUntilTheThreadEnds(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  bool quit = false;
  int quitCode = 0;
  bool ended = false;
  for (;;) {
    if (WaitForSingleObject(ProcessThread, 0) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (GetTickCount() - start >= milliseconds) break;
    MSG message;
    if (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;  // for the message loop, once the close is over
        quitCode = int(message.wParam);
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      WaitForSingleObject(ProcessThread, 1);
    }
  }
  if (quit) PostQuitMessage(quitCode);
  return ended;
}
}  // namespace

void EndProcessNow(int32_t code) {
  TerminateProcess(GetCurrentProcess(), UINT(code));
  for (;;) Sleep(INFINITE);  // not reached: the call ends this thread with the rest
}

bool StopProcessThread() {
  if (!ProcessFunction) return true;
  if (stopping) return false;
  if (ProcessThread) {
    stopping = 1;
    // Started while the process thread still runs, so the start waits for nothing it holds;
    // without it (no thread to be had) the end is only as sure as the teardown.
    if (ProcessThreadStopped.exchange(1) == 0 && EndAfterStop.load()) {
      HANDLE watch = CreateThread(nullptr, 0, WatchTheEnd, nullptr, 0, nullptr);
      if (watch) CloseHandle(watch);
    }
    RequestProcessStop(ProcessThreadId);
    if (!ServeUntilTheThreadEnds(StopGraceMilliseconds)) {
      ProcessThreadKilled = 1;
      // Said before the kill, while the thread can still let go of the stream's lock. The
      // line is what tells a run that ended cleanly from one that cost a kill.
      std::fprintf(stderr,
                   "process thread terminated: it reached no stop point within %lu ms of the "
                   "close\n",
                   static_cast<unsigned long>(StopGraceMilliseconds));
      std::fflush(stderr);
      TerminateThread(ProcessThread, 0);
      // The kill may have caught the thread inside one of the input state's locked
      // sections. Once it has surely stopped (TerminateThread only starts the end on
      // Windows), its lock is freed, or the main thread's next input call would wait for it
      // forever.
      if (WaitForSingleObject(ProcessThread, 2000) == WAIT_OBJECT_0)
        ReleaseInputLockOf(ProcessInputToken.load());
    }
    stopping = 0;
  }
  CloseAllowed = 1;
  return true;
}

void RequestClose() {
  CloseAllowed = 1;
  ProcessFinished = 1;
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
}

void RunRedraw() {
  if (RedrawBusy) return;
  RedrawBusy = 1;
  if (AppDescriptor.Redraw) AppDescriptor.Redraw();
  RedrawBusy = 0;
}
