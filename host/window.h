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

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
