// The table of windows: every window's record, looked up by handle, and what the desktop
// keeps about them (the active top-level window, the display's thread). Below the display,
// the GDI, the timers and the message queues, which all find windows here; the window
// class (window_class.cpp) makes and destroys them. Lock held for all of these (the rules
// are in threads.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compat/win32/threads.h"
#include "windows.h"

namespace compat {

struct Window {
  HWND handle = nullptr;
  ThreadRecord* owner = nullptr;
  WNDPROC procedure = nullptr;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  UINT classStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  bool visible = false;
  bool invalid = false;
  bool destroying = false;  // DestroyWindow has begun: WM_DESTROY is sent or done
  bool destroyed = false;
  bool foreignParent = false;  // child of a window of another program
  unsigned long foreignParentId = 0;
  unsigned long foreignChild = 0;  // our X11 window inside it
  uint32_t background = 0;         // class brush as B, G, R, X
  std::vector<uint32_t> pixels;    // client area, B, G, R, X, top row first
  int dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;  // right/bottom exclusive
  bool dirty = false;
  void* backend = nullptr;  // the display backend's window
  HICON icon = nullptr;
};

// Lists a new window under a handle of its own; false when the table is full.
bool AddWindowRecord(Window* window);
Window* FindWindowRecord(HWND handle);
std::vector<Window*> WindowsOf(ThreadRecord* thread);
std::vector<HWND> ChildrenOf(HWND parent);
// The shown top-level window that keys go to without a display (the last one shown).
Window* ActiveTopLevelWindow();
void SetActiveTopLevelWindow(Window* window);  // null: none
// The part of a window the display shows anew; wakes the window's thread.
void MarkDirty(Window* window, int left, int top, int right, int bottom);
// The window needs painting (WM_PAINT comes once its thread's queue is empty).
void InvalidateWindow(Window* window);
// Posts a message to a window's thread; false for a window that is gone or a full queue.
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The thread that runs the display backend (the one that made the first window); null
// while undecided or without a display.
ThreadRecord* DisplayThread();
void SetDisplayThread(ThreadRecord* thread);

// Desktop events for every top-level window: WM_DISPLAYCHANGE, and WM_CLOSE as a user
// closing them would (the number of windows asked). No lock held: they take it.
void BroadcastDisplayChange(int width, int height);
int CloseTopLevelWindows();

}  // namespace compat
