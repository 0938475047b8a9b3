#include "host/process.h"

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
std::atomic<int32_t> EndAfterKill{0};
int32_t RedrawBusy = 0;

void StartProcessThread() {
  CloseAllowed = 1;
  if (!ProcessFunction) return;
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
// window shut as soon as it appeared) still only kills a thread that has done nothing.
constexpr DWORD StartGraceMilliseconds = 10;
}  // namespace

DWORD WINAPI ProcessThreadMain(LPVOID) {
  ProcessInputToken = InputThreadToken();
  Sleep(StartGraceMilliseconds);
  ProcessFinished = 0;
  CloseAllowed = 0;
  ProcessFunction();
  CloseAllowed = 1;
  ProcessFinished = 1;
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
  return 0;
}

namespace {
// Long enough for any window teardown, short enough that a stuck one is not noticed as a
// hang.
constexpr DWORD CloseDeadlineMilliseconds = 5000;

DWORD WINAPI WatchTheEnd(LPVOID) {
  Sleep(CloseDeadlineMilliseconds);
  EndProcessNow(ProgramExitCode.load());
}
}  // namespace

void EndProcessNow(int32_t code) {
  TerminateProcess(GetCurrentProcess(), UINT(code));
  for (;;) Sleep(INFINITE);  // not reached: the call ends this thread with the rest
}

void StopProcessThread() {
  if (!ProcessFunction) return;
  if (ProcessThread) {
    // Started while the process thread still runs, so the start waits for nothing it holds;
    // without it (no thread to be had) the end is only as sure as the teardown.
    if (ProcessThreadKilled.exchange(1) == 0 && EndAfterKill.load()) {
      HANDLE watch = CreateThread(nullptr, 0, WatchTheEnd, nullptr, 0, nullptr);
      if (watch) CloseHandle(watch);
    }
    TerminateThread(ProcessThread, 0);
    // The kill may have caught the thread inside one of the input state's locked sections.
    // Once it has surely stopped (TerminateThread only starts the end on Windows), its lock
    // is freed, or the main thread's next input call would wait for it forever.
    if (WaitForSingleObject(ProcessThread, 2000) == WAIT_OBJECT_0)
      ReleaseInputLockOf(ProcessInputToken.load());
  }
  CloseAllowed = 1;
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
