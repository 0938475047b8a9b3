// The desktop around the windows: its size (GetSystemMetrics, and the changes the display
// or a test reports), the cursor counter, the stock cursor and the clipboard-viewer chain.
#include "compat/win32/desktop.h"

#include "compat/win32/display_sdl.h"
#include "compat/win32/window_table.h"
#include "win32/compat.h"

namespace compat {
namespace {

// Under the lock, as every record here.
int32_t desktopWidth = 0, desktopHeight = 0;  // set by tests or by a simulated change
HWND firstViewer = nullptr;

void NotifyClipboardChange() {
  HWND viewer;
  {
    Guard guard;
    viewer = firstViewer;
  }
  if (viewer) SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

}  // namespace

void ForgetClipboardViewer(HWND window) {
  if (firstViewer == window) firstViewer = nullptr;
}

}  // namespace compat

using namespace compat;

void CompatSetDesktopSize(int32_t width, int32_t height) {
  Guard guard;
  desktopWidth = width;
  desktopHeight = height;
}

int32_t CompatCursorCounter() { return DisplayCursorCounter(); }

void CompatDesktopChanged(int32_t width, int32_t height) {
  {
    Guard guard;
    desktopWidth = width;
    desktopHeight = height;
  }
  compat::BroadcastDisplayChange(width, height);
}

void CompatClipboardChanged() { NotifyClipboardChange(); }

int ShowCursor(BOOL show) {
  const int counter = DisplayCountCursor(show != FALSE);
  Guard guard;
  if (ThreadRecord* displayThread = DisplayThread()) {
    if (displayThread == Self()) {
      guard.Unlock();
      DisplayApplyCursor();
    } else {
      WakeThread(displayThread);
    }
  }
  return counter;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  static int arrow;
  if (!instance && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&arrow);
  return nullptr;
}

int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  int width = 0, height = 0;
  {
    Guard guard;
    width = desktopWidth;
    height = desktopHeight;
  }
  if (width <= 0 || height <= 0) {
    // Read anew every time: the desktop may have changed since the last call. Without a
    // display the desktop is a 1920 x 1080 one that exists in memory only.
    if (!DisplayDesktopSize(&width, &height)) {
      width = 1920;
      height = 1080;
    }
  }
  return index == SM_CXSCREEN ? width : height;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  int x = 0, y = 0;
  if (!DisplayCursorPosition(&x, &y)) return FALSE;
  *point = {x, y};
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (!point) return FALSE;
  Guard guard;
  Window* w = FindWindowRecord(window);
  if (!w) return FALSE;
  // A top-level window's position is on the desktop, a child's in its parent's client area
  // (a foreign parent's place is not ours to know).
  for (; w; w = w->parent ? FindWindowRecord(w->parent) : nullptr) {
    point->x -= w->x;
    point->y -= w->y;
  }
  return TRUE;
}

HWND SetClipboardViewer(HWND window) {
  // The display tells of the clipboard's changes once there is a viewer to tell.
  DisplaySetClipboardListener(NotifyClipboardChange);
  HWND previous;
  {
    Guard guard;
    previous = firstViewer;
    firstViewer = window;
  }
  // A new viewer is told about the clipboard's contents at once.
  if (window) SendMessageW(window, WM_DRAWCLIPBOARD, 0, 0);
  return previous;
}

BOOL ChangeClipboardChain(HWND leaving, HWND next) {
  HWND first;
  {
    Guard guard;
    first = firstViewer;
    if (first == leaving) {
      firstViewer = next;
      return TRUE;
    }
  }
  if (first) SendMessageW(first, WM_CHANGECBCHAIN, WPARAM(leaving), LPARAM(next));
  return TRUE;
}
