#include "host/window.h"

#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "host/timers.h"
#include "host/window_thread.h"
#include "input/input.h"
#include "input/keys.h"

// The input state is indexed by the platform's virtual-key codes; its names for them must
// be the platform's numbers (checked against the real header in the Windows build).
static_assert(Key::Backspace == VK_BACK && Key::Tab == VK_TAB && Key::Clear == VK_CLEAR &&
              Key::Enter == VK_RETURN && Key::Shift == VK_SHIFT && Key::Control == VK_CONTROL &&
              Key::Alt == VK_MENU && Key::Pause == VK_PAUSE && Key::CapsLock == VK_CAPITAL &&
              Key::Escape == VK_ESCAPE && Key::Space == VK_SPACE);
static_assert(Key::PageUp == VK_PRIOR && Key::PageDown == VK_NEXT && Key::End == VK_END &&
              Key::Home == VK_HOME && Key::Left == VK_LEFT && Key::Up == VK_UP &&
              Key::Right == VK_RIGHT && Key::Down == VK_DOWN && Key::Insert == VK_INSERT &&
              Key::Delete == VK_DELETE && Key::NumpadAdd == VK_ADD &&
              Key::NumpadSubtract == VK_SUBTRACT);
static_assert(Key::F1 == VK_F1 && Key::F2 == VK_F2 && Key::F3 == VK_F3 && Key::F4 == VK_F4 &&
              Key::F5 == VK_F5 && Key::F6 == VK_F6 && Key::F7 == VK_F7 && Key::F8 == VK_F8 &&
              Key::F9 == VK_F9 && Key::F10 == VK_F10 && Key::F11 == VK_F11 && Key::F12 == VK_F12);
static_assert(Key::Semicolon == VK_OEM_1 && Key::Equals == VK_OEM_PLUS &&
              Key::Comma == VK_OEM_COMMA && Key::Minus == VK_OEM_MINUS &&
              Key::Period == VK_OEM_PERIOD && Key::Slash == VK_OEM_2 &&
              Key::LeftBracket == VK_OEM_4 && Key::Backslash == VK_OEM_5 &&
              Key::RightBracket == VK_OEM_6 && Key::Quote == VK_OEM_7);
#include "render/viewport.h"

EventHooksRecord EventHooks = {};
// A nested message overwrites both values, for instance when a hook calls SendMessageW on this
// window, so a hook should read them before it does anything of that kind.
std::atomic<WPARAM> LastWParam{0};
std::atomic<LPARAM> LastLParam{0};
std::atomic<int32_t> WindowCreated{0};
std::atomic<int32_t> DisplayChanged{0};
HWND NextClipboardViewer = nullptr;
HDC PaintDC = nullptr;

namespace {
PAINTSTRUCT previewPaint;
PAINTSTRUCT windowPaint;

inline void Call(void (*hook)()) {
  if (hook) hook();
}

// Leaves WM_CREATE to the system, so WindowCreated stays 0 in preview mode. PreviewPainter must
// finish its drawing before it returns, because EndPaint gives up the context that WindowDC holds.
LRESULT PreviewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: PostQuitMessage(int(ProgramExitCode.load())); return 0;
    case WM_PAINT:
      WindowDC = BeginPaint(window, &previewPaint);
      Call(PreviewPainter);
      EndPaint(window, &previewPaint);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A screensaver on the defaults asks its window to close, once, when the end rule says the
// input just handled ends it.
void ScreensaverInput(HWND window, UINT message) {
  static bool closing = false;  // main thread only
  if (!ScreensaverMode || !ScreensaverDefaults || !ScreensaverInputEnds || closing) return;
  if (!ScreensaverInputEnds(message)) return;
  closing = true;
  PostMessageW(window, WM_CLOSE, 0, 0);
}

void ButtonMessage(HWND window, UINT message, std::atomic<int32_t>& button, bool down,
                   void (*hook)()) {
  if (down)
    InputState.MouseState.ButtonWentDown = 1;
  else
    InputState.MouseState.ButtonWentUp = 1;
  button = 1;
  Call(hook);
  if (down) ScreensaverInput(window, message);
}
}  // namespace

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LastWParam = wParam;
  LastLParam = lParam;
  if (PreviewMode && !PreviewRunsProgram) return PreviewProcedure(window, message, wParam, lParam);
  if (DeliverWindowThreadMessage(message, lParam)) return 0;

  MouseRecord& mouse = InputState.MouseState;
  switch (message) {
    case WM_CREATE:
      MainWindow = window;
      WindowThreadId = GetCurrentThreadId();
      WindowCreated = 1;
      if (ClipboardViewer == 1) NextClipboardViewer = SetClipboardViewer(MainWindow);
      Call(EventHooks.OnCreate);
      return 0;
    case WM_DESTROY:
      // Destroyed while the process thread works, with no close before (the preview's
      // window, gone with the host's): the thread is stopped first, as a close stops it,
      // so nothing draws through the window's DC once it is released below.
      if (ProcessFinished.load() == 0 && ProcessThread &&
          WaitForSingleObject(ProcessThread, 0) == WAIT_TIMEOUT)
        StopProcessThread();
      if (ClipboardViewer == 1) ChangeClipboardChain(MainWindow, NextClipboardViewer);
      Call(EventHooks.OnDestroy);
      // The one release of WinMain's GetDC: once the window is gone its DC is no more.
      if (WindowDC) ReleaseDC(MainWindow, WindowDC);
      PostQuitMessage(int(ProgramExitCode.load()));
      return 0;
    case WM_PAINT:
      // The first paint comes from UpdateWindow before WinMain holds WindowDC: left
      // unanswered, the window stays invalid and the message loop paints it.
      if (!WindowDC) return 0;
      PaintDC = BeginPaint(MainWindow, &windowPaint);
      if (ConfigMode)
        Call(EventHooks.ConfigPainter);
      else
        PresentRect(0, 0, ScreenWidth, ScreenHeight);
      EndPaint(MainWindow, &windowPaint);
      return 0;
    case WM_CLOSE:
      if (ProcessFinished == 0 && !StopProcessThread()) return 1;
      // The wait for the thread's end serves the window: a close the thread sent as it
      // finished may have destroyed it meanwhile.
      if (!IsWindow(window)) return 0;
      if (CloseAllowed != 0) return DefWindowProcW(window, message, wParam, lParam);
      return 1;
    case WM_GETMINMAXINFO: {
      // The limit is the window's own size, its frame included.
      const RECT outer = WindowRectFor({1, 0, 0, ScreenWidth * AppliedWindowScale.load(),
                                        ScreenHeight * AppliedWindowScale.load()});
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = {outer.right - outer.left,
                                                               outer.bottom - outer.top};
      return 0;
    }
    case WM_DISPLAYCHANGE:
      if (FrameBuffer.MemoryDC.load()) {
        DisplayChanged = 1;
        if (CursorVisible == 0) ShowCursor(TRUE);
        MessageBoxW(MainWindow,
                    L"Adequate Desktop Resizing or Rotation on the fly - not support.  \n"
                    L"Run this program after these operations, please.",
                    AppDescriptor.Title, MB_OK);
        SendMessageW(MainWindow, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_KEYDOWN:
      KeyDown(int32_t(wParam), 0);
      Call(EventHooks.OnKeyDown);
      ScreensaverInput(window, message);
      return 0;
    case WM_KEYUP:
      KeyUp(int32_t(wParam), 0);
      Call(EventHooks.OnKeyUp);
      return 0;
    case WM_KILLFOCUS:
      // Keys let go from now on go to the window that has the keyboard, not here.
      ReleaseLiveKeys();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_TIMER:
      if (wParam == RedrawTimerId)
        RunRedraw();
      else
        SlotTick(wParam);
      return 0;
    case WM_MOUSEMOVE:
      MouseAtWindowPixel(int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF));
      CursorReShow();
      Call(EventHooks.OnMouseMove);
      ScreensaverInput(window, message);
      return 0;
    case WM_LBUTTONDOWN:
      ButtonMessage(window, message, mouse.LeftButton, true, EventHooks.OnLeftButtonDown);
      return 0;
    case WM_LBUTTONUP:
      ButtonMessage(window, message, mouse.LeftButton, false, EventHooks.OnLeftButtonUp);
      return 0;
    case WM_RBUTTONDOWN:
      ButtonMessage(window, message, mouse.RightButton, true, EventHooks.OnRightButtonDown);
      return 0;
    case WM_RBUTTONUP:
      ButtonMessage(window, message, mouse.RightButton, false, EventHooks.OnRightButtonUp);
      return 0;
    case WM_MBUTTONDOWN:
      ButtonMessage(window, message, mouse.MiddleButton, true, EventHooks.OnMiddleButtonDown);
      return 0;
    case WM_MBUTTONUP:
      ButtonMessage(window, message, mouse.MiddleButton, false, EventHooks.OnMiddleButtonUp);
      return 0;
    case WM_MOUSEWHEEL:
      mouse.Wheel = int32_t(uint32_t(wParam));
      Call(EventHooks.OnMouseWheel);
      return 0;
    case WM_COPY: Call(EventHooks.OnCopy); return 0;
    case WM_PASTE: Call(EventHooks.OnPaste); return 0;
    case WM_DRAWCLIPBOARD:
      Call(EventHooks.OnClipboardChange);
      if (ClipboardViewer == 1 && NextClipboardViewer)
        SendMessageW(NextClipboardViewer, WM_DRAWCLIPBOARD, 0, 0);
      return 0;
    case WM_CHANGECBCHAIN:
      if (ClipboardViewer == 1) {
        if (reinterpret_cast<HWND>(wParam) == NextClipboardViewer)
          NextClipboardViewer = reinterpret_cast<HWND>(lParam);
        else if (NextClipboardViewer)
          SendMessageW(NextClipboardViewer, WM_CHANGECBCHAIN, wParam, lParam);
      }
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}
