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

void StopProcessThread() {
  if (!ProcessFunction) return;
  if (ProcessThread) {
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
