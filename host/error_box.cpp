// The host's runtime-error report: one box owned by the window, then the window's close.
#include <windows.h>

#include "base/runtime_error.h"
#include "host/host.h"

// On the process thread the close kills the caller inside SendMessageW (a fatal error
// ends the application's work); on the main thread it returns once the window is gone.
// Before the window exists the close goes nowhere and the call returns.
void ShowRuntimeErrorBox(const wchar_t* text) {
  // A run that ended on an error says so to whoever started it.
  ProgramExitCode = 1;
  MessageBoxW(MainWindow, text, RuntimeErrorCaption, MB_ICONERROR);
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
}
