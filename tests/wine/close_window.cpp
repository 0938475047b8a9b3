// A Windows helper for the Wine run: asks a top-level window to close, as the title bar's
// close button does (WM_CLOSE, posted), optionally only once a message box is open.
//   close_window.exe <window title> [box caption] [timeout ms]
// Exit code 0 when the close was posted, 1 when the window (or the box) did not come in
// time, 2 on misuse.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Waits for a window of the class and title; null when none came before the deadline.
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD start, DWORD timeout) {
  for (;;) {
    if (HWND window = FindWindowW(className, title)) return window;
    if (GetTickCount() - start > timeout) return nullptr;
    Sleep(10);
  }
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 2) {
    std::fputs("usage: close_window.exe <window title> [box caption] [timeout ms]\n", stderr);
    return 2;
  }
  const DWORD timeout = count >= 4 ? DWORD(_wtoi(arguments[3])) : 20000;
  const DWORD start = GetTickCount();
  if (count >= 3 && arguments[2][0] != L'\0' &&
      !WaitForWindow(L"#32770", arguments[2], start, timeout)) {
    std::puts("close_window: the box did not come");
    return 1;
  }
  HWND window = WaitForWindow(nullptr, arguments[1], start, timeout);
  if (!window || !PostMessageW(window, WM_CLOSE, 0, 0)) {
    std::puts("close_window: no such window");
    return 1;
  }
  LocalFree(arguments);
  return 0;
}
