// The program's one window procedure and the application's event hooks.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

// Optional application routines, null by default; every one runs on the main thread.
struct EventHooksRecord {
  void (*ConfigPainter)();  // WM_PAINT in Config mode; its presence enables Config mode
  void (*BeforeCreateWindow)();
  void (*BeforeMessageLoop)();
  void (*OnClipboardChange)();
  void (*OnCreate)();
  void (*OnDestroy)();
  void (*OnKeyDown)();
  void (*OnKeyUp)();
  void (*OnCopy)();
  void (*OnPaste)();
  void (*OnMouseMove)();
  void (*OnMouseWheel)();
  void (*OnLeftButtonUp)();
  void (*OnLeftButtonDown)();
  void (*OnMiddleButtonUp)();
  void (*OnMiddleButtonDown)();
  void (*OnRightButtonUp)();
  void (*OnRightButtonDown)();
};
extern EventHooksRecord EventHooks;

// The parameters of the message being handled, stored on entry for every message.
extern std::atomic<WPARAM> LastWParam;
extern std::atomic<LPARAM> LastLParam;
extern std::atomic<int32_t> WindowCreated;   // 1 from WM_CREATE on; the application waits for it
extern std::atomic<int32_t> DisplayChanged;  // the desktop changed while the frame buffer existed
extern HWND NextClipboardViewer;             // main thread only
extern HDC PaintDC;                          // BeginPaint's context during WM_PAINT

extern std::atomic<DWORD> WindowThreadId;  // the thread that created MainWindow

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A pointer position in window pixels (signed, as a mouse message's words carry it) into the
// input state, in frame buffer pixels: divided by AppliedWindowScale, rounding down, so
// window pixels N x to N x + N - 1 read as frame buffer pixel x. Main thread.
void MouseAtWindowPixel(int32_t x, int32_t y);

// Work that the platform allows only on the window's own thread (arming its timers, moving
// it): runs routine(argument) at once when called on that thread or while no window exists,
// otherwise sends it there and waits. A thread terminated while it waits never runs it.
void RunOnWindowThread(void (*routine)(void*), void* argument);
inline constexpr UINT RunOnWindowThreadMessage = WM_APP + 347;

// Present's BitBlt into the window from another thread reaches the screen only when the
// window's thread next goes idle in its message loop (under Wine, for one, drawing into a
// window collects in the window's surface until then): this wakes it with a message of
// its own, at most one at a time.
void WakeWindowThread();
inline constexpr UINT PresentedMessage = WM_APP + 348;
