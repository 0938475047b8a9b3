// Window classes, windows and their state: creation and destruction, position and size,
// showing, painting, the display decided by the first window, and the desktop's events
// for every top-level window.
#include <algorithm>
#include <stdexcept>

#include "compat/win32/desktop.h"
#include "compat/win32/display_sdl.h"
#include "compat/win32/gdi.h"
#include "compat/win32/terminal.h"
#include "compat/win32/text.h"
#include "compat/win32/timers.h"
#include "compat/win32/window_table.h"
#include "compat/win32/x11_preview.h"
#include "shlwapi.h"
#include "win32/compat.h"

namespace compat {
namespace {

// Keeps a table of window records behind numeric handles and drives each window through its life
// by calling its procedure. CreateWindowExW copies what it needs from a registered class into a
// Window, files it in the table, then sends the creation messages; the other calls turn the handle
// back into the record through FindWindowRecord. The tables are shared by the threads and used
// under Guard, which is released before a window procedure runs, since that code may call back in
// here. Size, position and visibility live in the record, and a display backend, where the window
// has one, is told afterwards.
struct ClassRecord {
  std::wstring name;
  UINT style;
  WNDPROC procedure;
  HBRUSH background;
  HICON icon;
};

std::vector<ClassRecord>& Classes() {
  static auto* classes = new std::vector<ClassRecord>;
  return *classes;
}

enum class DisplayState { Undecided, Running, Headless };
DisplayState displayState = DisplayState::Undecided;

// Names match without regard to case. The pointer leads into the vector, so it holds only until a
// class is added or removed; callers use it under the lock and copy what they keep.
ClassRecord* FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  for (ClassRecord& c : Classes())
    if (StrCmpIW(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// Decided once, by the first thread that creates a window: with a display that thread
// runs the display backend; otherwise every window lives in memory.
void DecideDisplay() {
  if (displayState != DisplayState::Undecided) return;
  if (DisplayAvailable() && DisplayStart()) {
    displayState = DisplayState::Running;
    ThreadRecord* self = Self();
    KeepRecord(self);
    self->pumpsDisplay = true;
    self->wakeDisplay = DisplayWake;
    SetDisplayThread(self);
  } else {
    displayState = DisplayState::Headless;
  }
}

void DestroyWindowRecord(Window* w) {
  w->destroyed = true;
  w->visible = false;
  KillWindowTimers(w);
  AnswerSentMessages(w->owner, w->handle);
  if (w->backend) DisplayDestroyWindow(w);
  if (ActiveTopLevelWindow() == w) SetActiveTopLevelWindow(nullptr);
  ForgetClipboardViewer(w->handle);
}

}  // namespace

}  // namespace compat

using namespace compat;

bool CompatHeadless() {
  Guard guard;
  // Before the decision this only predicts it, without starting a display or binding it to the
  // calling thread.
  if (displayState == DisplayState::Undecided) return !DisplayAvailable();
  return displayState == DisplayState::Headless;
}

bool CompatReadWindowPixels(HWND handle, uint32_t* pixels, int32_t width, int32_t height) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  // The size must match exactly, because the copy below writes width * height pixels into the
  // caller's buffer without further checks.
  if (!w || width != w->width || height != w->height) return false;
  std::copy(w->pixels.begin(), w->pixels.end(), pixels);
  return true;
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName))
    return 0;
  Guard guard;
  if (FindClass(wc->lpszClassName)) return 0;
  Classes().push_back(
      {wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hbrBackground, wc->hIcon});
  // The size is taken after the push, so the first class gets 0xC001 and 0 remains the sign of
  // failure.
  return ATOM(0xC000 + Classes().size());
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex = {sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                    wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                    wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  Guard guard;
  auto& classes = Classes();
  for (size_t i = 0; i < classes.size(); ++i) {
    if (StrCmpIW(classes[i].name.c_str(), name) == 0) {
      classes.erase(classes.begin() + long(i));
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
// The frame round a top-level window's client area, in the classic look's metrics: a
// caption of 19 pixels above a dialog frame of 3 on every side for WS_CAPTION (a sizing
// border, WS_THICKFRAME, makes that 4); a window without a caption, or a child, has none.
// Our client area is the display's window (its window manager draws a decoration of its
// own round it); the frame keeps a window's size as Win32 means it, the outer one, so a
// program that forgets it sees its client area cut here as it would on Windows.
RECT FrameOf(DWORD style) {
  if ((style & WS_CHILD) || (style & WS_CAPTION) != WS_CAPTION) return {0, 0, 0, 0};
  const LONG side = (style & WS_THICKFRAME) ? 4 : 3;
  return {side, side + 19, side, side};
}
}  // namespace

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  const RECT frame = FrameOf(style);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  Guard guard;
  ClassRecord* c = FindClass(className);
  if (!c) return nullptr;
  Window* w = new Window;
  if (parent && !FindWindowRecord(parent)) {
    // A window of another program: only a display can have one.
    const unsigned long id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
    RECT r;
    DecideDisplay();
    if (displayState != DisplayState::Running || !(style & WS_CHILD) ||
        !DisplayForeignWindowRect(id, &r)) {
      delete w;
      return nullptr;
    }
    w->foreignParent = true;
    w->foreignParentId = id;
  }
  w->owner = Self();
  KeepRecord(w->owner);  // the window points at it for good
  w->procedure = c->procedure;
  w->className = c->name;
  w->title = windowName ? windowName : L"";
  w->style = style;
  w->classStyle = c->style;
  w->x = x == CW_USEDEFAULT ? 0 : x;
  w->y = y == CW_USEDEFAULT ? 0 : y;
  w->width = width == CW_USEDEFAULT ? 640 : std::max(width, 0);
  w->height = height == CW_USEDEFAULT ? 480 : std::max(height, 0);
  w->parent = parent;
  w->icon = c->icon;
  if (!BrushColour(c->background, &w->background)) w->background = 0;
  if (!AddWindowRecord(w)) {
    delete w;
    return nullptr;
  }
  DecideDisplay();
  const HWND handle = w->handle;
  guard.Unlock();

  MINMAXINFO limits = {};
  const int desktopX = GetSystemMetrics(SM_CXSCREEN), desktopY = GetSystemMetrics(SM_CYSCREEN);
  limits.ptMaxSize = {desktopX, desktopY};
  limits.ptMaxTrackSize = {desktopX + 16, desktopY + 16};
  limits.ptMinTrackSize = {1, 1};
  w->procedure(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  guard.Lock();
  if (!(style & WS_CHILD)) {
    w->width =
        std::clamp<int>(w->width, std::min<LONG>(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x),
                        limits.ptMaxTrackSize.x);
    w->height =
        std::clamp<int>(w->height, std::min<LONG>(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y),
                        limits.ptMaxTrackSize.y);
    // The limits are the outer size's; the record keeps the client area and where it is.
    const RECT frame = FrameOf(style);
    w->x += frame.left;
    w->y += frame.top;
    w->width = std::max<int>(w->width - frame.left - frame.right, 0);
    w->height = std::max<int>(w->height - frame.top - frame.bottom, 0);
  }
  w->pixels.assign(size_t(w->width) * size_t(w->height), w->background);
  if (displayState == DisplayState::Running && w->owner->pumpsDisplay) DisplayCreateWindow(w);
  guard.Unlock();

  CREATESTRUCTW create = {parameter, instance, menu,        parent,     height,    width,
                          y,         x,        LONG(style), windowName, className, exStyle};
  if (!w->procedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      w->procedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  // The size and place asked for are the outer ones; the record's are the client area's.
  const RECT frame = FrameOf(w->style);
  x += frame.left;
  y += frame.top;
  width -= frame.left + frame.right;
  height -= frame.top + frame.bottom;
  if (!(flags & SWP_NOSIZE) && (width != w->width || height != w->height)) {
    // The client pixels keep what still fits; the rest shows the class background until
    // the paint that a size change asks for.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A size whose pixels cannot be had is refused, the window left as it was.
    std::vector<uint32_t> pixels;
    try {
      pixels.assign(size_t(width) * size_t(height), w->background);
    } catch (const std::exception&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    const int keepWidth = std::min(width, w->width), keepHeight = std::min(height, w->height);
    for (int row = 0; row < keepHeight; ++row)
      std::copy_n(w->pixels.begin() + ptrdiff_t(row) * w->width, keepWidth,
                  pixels.begin() + ptrdiff_t(row) * width);
    w->pixels.swap(pixels);
    w->width = width;
    w->height = height;
    w->invalid = true;
    WakeThread(w->owner);
  }
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (w->backend) DisplayMoveWindow(w);
  return TRUE;
}

BOOL DestroyWindow(HWND handle) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  // A window is destroyed once: a call while its WM_DESTROY runs (a second look that finds
  // a foreign parent gone, from a wait inside that handling) does nothing.
  if (!w || w->owner != Self() || w->destroying) return FALSE;
  w->destroying = true;
  WNDPROC procedure = w->procedure;
  guard.Unlock();
  procedure(handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  guard.Lock();
  children = ChildrenOf(handle);
  guard.Unlock();
  for (HWND child : children) DestroyWindow(child);
  procedure(handle, WM_NCDESTROY, 0, 0);
  guard.Lock();
  if (!w->destroyed) DestroyWindowRecord(w);
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  Guard guard;
  return FindWindowRecord(handle) != nullptr;
}

BOOL ShowWindow(HWND handle, int command) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  const bool was = w->visible;
  const bool show = command != SW_HIDE;
  w->visible = show;
  if (show && !was) {
    w->invalid = true;
    if (!(w->style & WS_CHILD)) SetActiveTopLevelWindow(w);
  }
  if (w->backend) DisplayShowWindow(w, show);
  const bool startTerminal = show && !(w->style & WS_CHILD) &&
                             (displayState == DisplayState::Headless || DisplayIsVirtual());
  guard.Unlock();
  if (startTerminal) StartTerminalKeyboard();
  return was ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  const bool paint = w->invalid && w->visible;
  guard.Unlock();
  // Sent with the lock released. BeginPaint is what clears the invalid mark, so a procedure that
  // skips it will be asked to paint again.
  if (paint) SendMessageW(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND handle, const RECT*, BOOL) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  InvalidateWindow(w);
  return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  Guard guard;
  if (Window* w = FindWindowRecord(handle)) {
    *rect = {0, 0, w->width, w->height};
    return TRUE;
  }
  DecideDisplay();
  // A handle outside our table may be another program's window, as with the parent of a preview,
  // so the display is asked for its size.
  if (displayState == DisplayState::Running && handle &&
      DisplayForeignWindowRect(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)),
                               rect))
    return TRUE;
  *rect = {0, 0, 0, 0};
  return FALSE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
  AdjustWindowRectEx(rect, w->style, FALSE, 0);
  return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return nullptr;
  // Cleared before any drawing, so an InvalidateRect that arrives during the paint leads to
  // another one.
  w->invalid = false;
  *paint = PAINTSTRUCT{};
  paint->hdc = NewWindowDC(handle);
  paint->rcPaint = {0, 0, w->width, w->height};
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  Guard guard;
  FreeWindowDC(paint->hdc);
  return TRUE;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(handle); return 0;
    // The empty begin and end pair clears the invalid mark for procedures that do not paint
    // themselves.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    // Must be nonzero, or CreateWindowExW would take it as a refusal and destroy the window.
    case WM_NCCREATE: return TRUE;
    default: return 0;
  }
}
