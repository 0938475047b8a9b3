// The host's runtime-error report: one box owned by the window, then the window's close.
#include <windows.h>

#include "base/runtime_error.h"
#include "host/close_request.h"
#include "host/host.h"

// On the process thread the work ends here: the box is a stop point, and once it is
// answered the thread asks for the window's close (posted, since the close waits for this
// thread's end) and ends itself. On the main thread the close ends the work and returns once
// the window is gone. Before the window exists the close goes nowhere and the call returns.
void ShowRuntimeErrorBox(const wchar_t* text) {
  // A run that ended on an error says so to whoever started it.
  ProgramExitCode = 1;
  if (OnProcessThread()) {
    ProcessMessageBox(text, RuntimeErrorCaption, MB_ICONERROR);
    PostMessageW(MainWindow, WM_CLOSE, 0, 0);
    EndProcessThread();
  }
  MessageBoxW(MainWindow, text, RuntimeErrorCaption, MB_ICONERROR);
  SendMessageW(MainWindow, WM_CLOSE, 0, 0);
}
