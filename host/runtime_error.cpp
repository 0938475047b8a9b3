#include "host/runtime_error.h"

#include <windows.h>

#include "host/host.h"

void (*RuntimeErrorHook)(const wchar_t* text) = nullptr;

// The window handle lives here, beside the one report that every part of the framework
// may make: the box is owned by the window, and the close goes to it.
HWND MainWindow = nullptr;
std::atomic<int32_t> ProgramExitCode{0};

// On the process thread the close kills the caller inside SendMessageW (a fatal error
// ends the application's work); on the main thread it returns once the window is gone.
// Before the window exists the close goes nowhere and the call returns.
void ReportRuntimeError(const wchar_t* text) {
  if (RuntimeErrorHook) {
    RuntimeErrorHook(text);
    return;
  }
  // A run that ended on an error says so to whoever started it.
  ProgramExitCode = 1;
  MessageBoxW(MainWindow, text, L"Process Runtime Error", MB_ICONERROR);
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
}
