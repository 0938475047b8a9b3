// The table of windows (the rules are in window_table.h).
#include "compat/win32/window_table.h"

#include <algorithm>

namespace compat {
namespace {

// Handles of our windows are small numbers in a range no X11 window id uses, so a handle
// survives being printed and read back as a decimal number ("/p <handle>").
constexpr uintptr_t HandleBase = 0x40000000;
constexpr int WindowCapacity = 8192;

// Slots are filled in order and never emptied, so destroyed windows still count towards the
// capacity.
Window* windows[WindowCapacity];
int windowCount = 0;
Window* lastShown = nullptr;
ThreadRecord* displayThread = nullptr;

}  // namespace

// When the table is full this returns false and leaves the window untouched, so the caller still
// has to delete it.
bool AddWindowRecord(Window* w) {
  if (windowCount >= WindowCapacity) return false;
  const uint32_t index = uint32_t(windowCount++);
  // Index 0 gives 0x40000004 and index 1 gives 0x40000008; the index is never reused, so neither
  // is a handle.
  w->handle = reinterpret_cast<HWND>(HandleBase + 4 * (uintptr_t(index) + 1));
  windows[index] = w;
  return true;
}

Window* FindWindowRecord(HWND handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  // Null and values below the first handle must go before the subtraction below, which is unsigned
  // and would wrap.
  if (value < HandleBase + 4 || (value - HandleBase) % 4 != 0) return nullptr;
  const uintptr_t index = (value - HandleBase) / 4 - 1;
  if (index >= uintptr_t(windowCount)) return nullptr;
  Window* w = windows[index];
  return w && !w->destroyed ? w : nullptr;
}

std::vector<Window*> WindowsOf(ThreadRecord* thread) {
  std::vector<Window*> list;
  for (int i = 0; i < windowCount; ++i)
    if (windows[i] && !windows[i]->destroyed && windows[i]->owner == thread)
      list.push_back(windows[i]);
  return list;
}

// Returns a copy of the handles, so DestroyWindow can walk it with the lock released; a child that
// went meanwhile is simply not found.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (int i = 0; i < windowCount; ++i)
    if (windows[i] && !windows[i]->destroyed && windows[i]->parent == parent)
      children.push_back(windows[i]->handle);
  return children;
}

Window* ActiveTopLevelWindow() { return lastShown && !lastShown->destroyed ? lastShown : nullptr; }

void SetActiveTopLevelWindow(Window* window) { lastShown = window; }

// Grows one bounding rectangle: (0, 0, 10, 10) followed by (5, 5, 20, 8) leaves (0, 0, 20, 10).
void MarkDirty(Window* w, int left, int top, int right, int bottom) {
  if (!w->backend) return;
  if (!w->dirty) {
    w->dirtyLeft = left;
    w->dirtyTop = top;
    w->dirtyRight = right;
    w->dirtyBottom = bottom;
    w->dirty = true;
  } else {
    w->dirtyLeft = std::min(w->dirtyLeft, left);
    w->dirtyTop = std::min(w->dirtyTop, top);
    w->dirtyRight = std::max(w->dirtyRight, right);
    w->dirtyBottom = std::max(w->dirtyBottom, bottom);
  }
  if (w->owner != Self()) WakeThread(w->owner);
}

void InvalidateWindow(Window* w) {
  w->invalid = true;
  WakeThread(w->owner);
}

// False when the window is gone or its owner's queue is full.
bool PostToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindowRecord(handle);
  return w && PostToThread(w->owner, MSG{handle, message, wParam, lParam, 0, {0, 0}});
}

ThreadRecord* DisplayThread() { return displayThread; }

void SetDisplayThread(ThreadRecord* thread) { displayThread = thread; }

// Takes the lock itself, so the caller must not hold it: the mutex does not nest.
void BroadcastDisplayChange(int width, int height) {
  Guard guard;
  for (int i = 0; i < windowCount; ++i) {
    Window* w = windows[i];
    if (w && !w->destroyed && !(w->style & WS_CHILD))
      PostToThread(w->owner,
                   MSG{w->handle, WM_DISPLAYCHANGE, 32, MAKELPARAM(width, height), 0, {0, 0}});
  }
}

// Counts the windows found, not those closed: WM_CLOSE is only queued, and each owner handles it
// later. The caller must not hold the lock.
int CloseTopLevelWindows() {
  Guard guard;
  int count = 0;
  for (int i = 0; i < windowCount; ++i) {
    Window* w = windows[i];
    if (w && !w->destroyed && !(w->style & WS_CHILD)) {
      PostToThread(w->owner, MSG{w->handle, WM_CLOSE, 0, 0, 0, {0, 0}});
      ++count;
    }
  }
  return count;
}

}  // namespace compat
