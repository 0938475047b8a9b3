/*
 * Puts the host's globals into a known state for a test, makes its main window, delivers messages
 * and clears up again. SetUp must run before a window is made, because it sets MainWindow to null
 * without destroying anything. Message boxes are answered by a hook that records them in Events
 * instead of waiting for a user.
 */
#include "host_fixture.h"

#include <stdlib.h>

#include "base/utf8.h"

std::vector<std::string> Events;

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) AppendUtf8(out, uint32_t(*text));
  return out;
}

namespace {
int BoxHook(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
  Events.push_back("box:" + Narrow(caption) + ":" + Narrow(text));
  return IDOK;
}
}  // namespace

void HostTest::SetUp() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  CompatUseTerminalKeyboard(0);
  CompatMessageBoxHook = BoxHook;
  Events.clear();
  EventHooks = {};
  PreviewMode = ScreensaverMode = ConfigMode = 0;
  ProcessFunction = nullptr;
  ProcessThread = nullptr;
  ProcessFinished = 0;
  CloseAllowed = 0;
  ClipboardViewer = 0;
  CursorVisible = 1;
  CursorHideDelay = 2000;
  KeepCursor = 0;
  CursorShown = 0;
  WindowDC = nullptr;
  MainWindow = nullptr;
  WindowCreated = 0;
  WindowScale = 1;
  AppliedWindowScale = 1;
  AppDescriptor.Title = L"HostTest";
  AppDescriptor.Redraw = NoRedrawBox;
  ResetInput();
}

void HostTest::TearDown() {
  if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
  MSG msg;
  // What the destroyed window left in the queue, a WM_QUIT included, would otherwise reach the
  // next test.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
  CompatMessageBoxHook = nullptr;
}

HWND HostTest::CreateMainWindow(int width, int height) {
  // The class stays registered for the whole process, so the flag outlives the test; a failed
  // registration leaves it false and the next call tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProcedure;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"HostTest";
    registered = RegisterClassW(&wc) != 0;
  }
  HWND w = CreateWindowExW(0, L"HostTest", L"HostTest", PreviewMode ? WS_CHILD : WS_POPUP, 0, 0,
                           width, height, nullptr, nullptr, nullptr, nullptr);
  if (PreviewMode) MainWindow = w;  // as WinMain does: the preview procedure does not
  EXPECT_EQ(w, MainWindow);
  return w;
}

void HostTest::Pump(bool (*until)()) {
  MSG msg;
  // The limit turns a condition that never holds into a failure: 200000 idle rounds of 1 ms take
  // at least 200 seconds.
  for (int round = 0; round < 200000; ++round) {
    if (until && until()) return;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else if (!until) {
      return;
    } else {
      Sleep(1);
    }
  }
  ADD_FAILURE() << "pump did not finish";
}
