// Window classes, windows, the message queues, SendMessageW across threads, timers,
// painting, message boxes, the cursor counter, system metrics and the clipboard chain.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "internal.h"
#include "shlwapi.h"
#include "win32/compat.h"

// Keeps windows, their classes and a message queue per thread under one lock, and carries messages
// between threads. CreateWindowExW puts a record in a table and turns its index into a handle;
// other calls go from handle to record through FindWindowRecord. Posted messages, the quit flag,
// invalid windows and timers are state that FetchMessage turns into messages when the owning
// thread asks. Sent messages run the window procedure directly or wait in the owner's list until
// that thread answers. The lock is not recursive, so it is released before a window procedure runs
// or a function that takes it is called.
int (*CompatMessageBoxHook)(HWND owner, const wchar_t* text, const wchar_t* caption,
                            UINT type) = nullptr;

namespace compat {
namespace {

// What a window takes from its class. CreateWindowExW copies the values into the window, so later
// changes to the class list do not reach windows that exist.
struct ClassRecord {
  std::wstring name;
  UINT style;
  WNDPROC procedure;
  HBRUSH background;
  HICON icon;
};

// Handles of our windows are small numbers in a range no X11 window id uses, so a handle
// survives being printed and read back as a decimal number ("/p <handle>").
constexpr uintptr_t HandleBase = 0x40000000;
// Counts windows created over the whole run, not those open at once, because an index is not used
// again.
constexpr int WindowCapacity = 8192;

// The vector is never deleted, so no destructor at exit can take it from a thread that is still
// running.
std::vector<ClassRecord>& Classes() {
  static auto* classes = new std::vector<ClassRecord>;
  return *classes;
}
// Indexed by handle. A destroyed window keeps its entry and its record, marked destroyed, so a
// pointer held across an unlock can still be read.
Window* windows[WindowCapacity];
int windowCount = 0;
Window* lastShown = nullptr;

enum class DisplayState { Undecided, Running, Headless };
DisplayState displayState = DisplayState::Undecided;
// The thread that runs the display backend; null while undecided or headless.
ThreadRecord* displayThread = nullptr;

// Atomic because ShowCursor changes it before taking the lock and FetchMessage reads it with the
// lock released.
std::atomic<int32_t> cursorCounter{0};
int32_t desktopWidth = 0, desktopHeight = 0;  // set by tests or by a simulated change
HWND firstViewer = nullptr;

// The pointer leads into the class vector, so it holds only under the lock and until a class is
// added or removed. Case does not matter: "Main" finds "MAIN".
ClassRecord* FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  for (ClassRecord& c : Classes())
    if (StrCmpIW(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

// The count only grows, so an old handle can go stale but can never come to mean a newer window.
uint32_t NewHandleIndex() { return uint32_t(windowCount++); }

// Decided once, by the first thread that creates a window: with a display that thread
// runs the display backend; otherwise every window lives in memory.
void DecideDisplay() {
  // Needs the lock held. Once the state has left Undecided it stays, even when starting the
  // display failed.
  if (displayState != DisplayState::Undecided) return;
  if (DisplayAvailable() && DisplayStart()) {
    displayState = DisplayState::Running;
    displayThread = Self();
    displayThread->pumpsDisplay = true;
  } else {
    displayState = DisplayState::Headless;
  }
}

// Answers the first message another thread sent to this one, if any. Lock held on entry
// and on return; released while the window procedure runs.
bool HandleOneSent(ThreadRecord* self, Guard& guard) {
  SentMessage* sent = self->sentFirst;
  if (!sent) return false;
  // Unlinked before the lock is released, so neither a nested fetch nor DestroyWindowRecord can
  // answer the same message a second time.
  self->sentFirst = sent->next;
  if (!self->sentFirst) self->sentLast = nullptr;
  Window* window = FindWindowRecord(sent->window);
  if (!window) {
    FinishSent(sent, 0);
    return true;
  }
  // Copied while the lock is held; the procedure may destroy its own window, and the record is not
  // looked at again afterwards.
  WNDPROC procedure = window->procedure;
  guard.Unlock();
  const LRESULT result = procedure(sent->window, sent->message, sent->wParam, sent->lParam);
  guard.Lock();
  FinishSent(sent, result);
  return true;
}

// The longest overdue timer wins; on a tie, the earlier slot. *earliest is only ever lowered, so
// the caller starts it at the maximum. With now at 100 and timers due at 90, 95 and 130, the one
// due at 90 is returned and *earliest becomes 90.
Timer* NextDueTimer(ThreadRecord* self, Clock::time_point now, Clock::time_point* earliest) {
  Timer* due = nullptr;
  for (Timer& t : self->timers) {
    if (!t.active) continue;
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (t.due < *earliest) *earliest = t.due;
  }
  return due;
}

// The heart of GetMessageW, PeekMessageW and the modal loop of message boxes: answers
// sent messages, then returns posted messages, the quit message, paints and timer ticks,
// in that order, as Windows does. Waits when wait is set, until a message or *stop.
bool FetchMessage(MSG* out, bool wait, bool remove, const std::atomic<int32_t>* stop) {
  ThreadRecord* self = Self();
  Guard guard;
  for (;;) {
    // The park signal is blocked while a Guard is held, also during a wait, so a terminated thread
    // learns of it from this flag after TerminateThread wakes it. The lock must go first, or every
    // other thread would stall on it.
    if (self->terminateRequested.load()) {
      guard.Unlock();
      ParkSelf();
    }
    if (HandleOneSent(self, guard)) continue;
    if (self->pumpsDisplay) {
      guard.Unlock();
      // Cleared before pumping: a wake that comes during the pump sets it again and calls
      // DisplayWake, so it is not lost before the wait below.
      self->wakePending.store(0);
      DisplayPump();
      DisplayPresentDirty();
      DisplayApplyCursor(cursorCounter.load());
      guard.Lock();
      // Another thread may have sent something while the lock was free; sent messages go ahead of
      // posted ones.
      if (self->sentFirst) continue;
    }
    if (self->postedCount > 0) {
      *out = self->posted[self->postedHead];
      // Without remove the head stays where it is, and the next fetch returns the same message.
      if (remove) {
        self->postedHead = (self->postedHead + 1) % PostedCapacity;
        --self->postedCount;
      }
      return true;
    }
    // Looked at only once the posted queue is empty, so messages posted before or after
    // PostQuitMessage still come out first.
    if (self->quitPosted) {
      *out = MSG{nullptr, WM_QUIT, WPARAM(self->quitCode), 0, 0, {0, 0}};
      if (remove) self->quitPosted = false;
      return true;
    }
    for (Window* w : WindowsOf(self)) {
      // The flag is not cleared here, whatever remove says. WM_PAINT comes back on each fetch
      // until BeginPaint clears it, and timers wait behind it.
      if (w->invalid && w->visible) {
        *out = MSG{w->handle, WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
      }
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point earliest = Clock::time_point::max();
    if (Timer* t = NextDueTimer(self, now, &earliest)) {
      *out = MSG{t->window, WM_TIMER, WPARAM(t->id), 0, 0, {0, 0}};
      // Counted from now rather than from the missed due time, so late ticks do not pile up. With
      // a period of 10, a timer due at 100 but fetched at 137 ticks once and is next due at 147.
      if (remove) t->due = now + std::chrono::milliseconds(t->period);
      return true;
    }
    // Tested after all the message sources, so anything already pending is delivered before the
    // stop is reported.
    if (stop && stop->load()) return false;
    if (!wait) return false;
    if (self->pumpsDisplay) {
      int timeout = -1;
      if (earliest != Clock::time_point::max()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now).count();
        // The cast drops fractions, so one is added: 4.3 ms left becomes 4, then 5, and the wait
        // does not end just before the timer is due.
        timeout = int(ms < 0 ? 0 : ms + 1);
      }
      guard.Unlock();
      DisplayWait(timeout);
      guard.Lock();
    } else if (earliest != Clock::time_point::max()) {
      self->wake.wait_until(guard.Lk(), earliest);
    } else {
      // The wait gives up the lock and takes it back. Waking proves nothing by itself, so the loop
      // tests every source again.
      self->wake.wait(guard.Lk());
    }
  }
}

// Needs the lock held. The record is only marked, not freed; posted messages for it stay queued,
// and DispatchMessageW drops them because the handle no longer resolves.
void DestroyWindowRecord(Window* w) {
  w->destroyed = true;
  w->visible = false;
  for (Timer& t : w->owner->timers)
    if (t.active && t.window == w->handle) t.active = false;
  // Messages still waiting for this window are answered with 0.
  SentMessage** link = &w->owner->sentFirst;
  // The last entry that stays in the list. It becomes the new tail, or null when nothing is left,
  // so that SendMessageW appends in the right place.
  SentMessage* last = nullptr;
  while (SentMessage* sent = *link) {
    if (sent->window == w->handle) {
      *link = sent->next;
      FinishSent(sent, 0);
    } else {
      last = sent;
      link = &sent->next;
    }
  }
  w->owner->sentLast = last;
  if (w->backend) DisplayDestroyWindow(w);
  if (lastShown == w) lastShown = nullptr;
  if (firstViewer == w->handle) firstViewer = nullptr;
}

}  // namespace

// Needs the lock held. The message lives on the sender's stack and may be gone as soon as the lock
// is released after done is set, so callers must not touch it later.
void FinishSent(SentMessage* sent, LRESULT result) {
  sent->result = result;
  sent->done = true;
  if (sent->sender) sent->sender->wake.notify_all();
}

// Undoes the handle arithmetic of CreateWindowExW: 0x40000008 is 8 above the base, and 8 / 4 - 1
// gives index 1. Null, values below the first handle, values off the step of 4, unused indices and
// destroyed windows all give null.
Window* FindWindowRecord(HWND handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value < HandleBase + 4 || (value - HandleBase) % 4 != 0) return nullptr;
  const uintptr_t index = (value - HandleBase) / 4 - 1;
  if (index >= uintptr_t(windowCount)) return nullptr;
  Window* w = windows[index];
  return w && !w->destroyed ? w : nullptr;
}

// A snapshot in creation order, so when several windows need painting FetchMessage serves the
// oldest first.
std::vector<Window*> WindowsOf(ThreadRecord* thread) {
  std::vector<Window*> list;
  for (int i = 0; i < windowCount; ++i)
    if (windows[i] && !windows[i]->destroyed && windows[i]->owner == thread) list.push_back(windows[i]);
  return list;
}

Window* ActiveTopLevelWindow() { return lastShown && !lastShown->destroyed ? lastShown : nullptr; }

// A thread sleeps either on its condition variable or in DisplayWait, so both are woken. The
// exchange lets only the first of several wakes call DisplayWake until the thread clears the flag.
void WakeThread(ThreadRecord* thread) {
  thread->wake.notify_all();
  if (thread->pumpsDisplay && thread != Self() && !thread->wakePending.exchange(1)) DisplayWake();
}

// Needs the lock held. The queue is a ring: with the head in the last slot and one message
// waiting, the next goes into slot 0. A full queue refuses the message and keeps what it has.
bool PostToThread(ThreadRecord* thread, const MSG& msg) {
  if (thread->postedCount >= PostedCapacity) return false;
  thread->posted[(thread->postedHead + thread->postedCount) % PostedCapacity] = msg;
  ++thread->postedCount;
  WakeThread(thread);
  return true;
}

// One rectangle covers all the damage, with right and bottom exclusive: (0,0,10,10) and then
// (50,50,60,60) give (0,0,60,60). A window without a backend has nothing to present and is
// skipped.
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

}  // namespace compat

using namespace compat;

bool CompatHeadless() {
  Guard guard;
  // Answers without settling the state, so a message box shown before the first window does not
  // start the display.
  if (displayState == DisplayState::Undecided) return !DisplayAvailable();
  return displayState == DisplayState::Headless;
}

void CompatSetDesktopSize(int32_t width, int32_t height) {
  Guard guard;
  desktopWidth = width;
  desktopHeight = height;
}

int32_t CompatCursorCounter() { return cursorCounter.load(); }

bool CompatReadWindowPixels(HWND handle, uint32_t* pixels, int32_t width, int32_t height) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  // The size must match exactly, because the whole buffer is copied and the caller's array has to
  // hold width * height pixels.
  if (!w || width != w->width || height != w->height) return false;
  std::copy(w->pixels.begin(), w->pixels.end(), pixels);
  return true;
}

void CompatDesktopChanged(int32_t width, int32_t height) {
  {
    // The new size is stored before the broadcast, so a handler that asks GetSystemMetrics already
    // sees it. The block ends the lock, which the broadcast takes for itself.
    Guard guard;
    desktopWidth = width;
    desktopHeight = height;
  }
  compat::BroadcastDisplayChange(width, height);
}

void CompatClipboardChanged() { compat::NotifyClipboardChange(); }

namespace compat {
// Posted rather than sent, so a busy window cannot hold up the caller. 32 is the colour depth; the
// size is packed with the width low, so 1920 x 1080 travels as 0x04380780.
void BroadcastDisplayChange(int width, int height) {
  Guard guard;
  for (int i = 0; i < windowCount; ++i) {
    Window* w = windows[i];
    if (w && !w->destroyed && !(w->style & WS_CHILD))
      PostToThread(w->owner, MSG{w->handle, WM_DISPLAYCHANGE, 32, MAKELPARAM(width, height), 0, {0, 0}});
  }
}

// Only asks: each owner handles WM_CLOSE later on its own thread and may decline. The result
// counts the windows found, not those that closed.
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

void NotifyClipboardChange() {
  HWND viewer;
  {
    Guard guard;
    // Copied out so that the lock is free again when SendMessageW takes it.
    viewer = firstViewer;
  }
  if (viewer) SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
}
}  // namespace compat

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A class named by an atom instead of a string is refused, since the name is copied and compared
  // as text.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName))
    return 0;
  Guard guard;
  if (FindClass(wc->lpszClassName)) return 0;
  Classes().push_back({wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hbrBackground, wc->hIcon});
  return ATOM(0xC000 + Classes().size());
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  // Fills in cbSize, which RegisterClassExW checks, and leaves the small icon null.
  WNDCLASSEXW ex = {sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra,
                    wc->cbWndExtra, wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground,
                    wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  Guard guard;
  auto& classes = Classes();
  for (size_t i = 0; i < classes.size(); ++i) {
    if (StrCmpIW(classes[i].name.c_str(), name) == 0) {
      // Windows of this class live on with the procedure, style and name they copied.
      classes.erase(classes.begin() + long(i));
      return TRUE;
    }
  }
  return FALSE;
}

// Works in stages: fill the record under the lock, ask the procedure for size limits, make the
// pixels and any backend window, then send WM_NCCREATE and WM_CREATE. The handle already works
// during these messages, so a procedure may use it before this function returns.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  Guard guard;
  ClassRecord* c = FindClass(className);
  if (!c || windowCount >= WindowCapacity) return nullptr;
  Window* w = new Window;
  if (parent && !FindWindowRecord(parent)) {
    // A window of another program: only a display can have one.
    const unsigned long id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent));
    RECT r;
    DecideDisplay();
    // Any of these failing ends the creation before the record has entered the table, which is why
    // it can simply be deleted.
    if (displayState != DisplayState::Running || !(style & WS_CHILD) ||
        !DisplayForeignWindowRect(id, &r)) {
      delete w;
      return nullptr;
    }
    w->foreignParent = true;
    w->foreignParentId = id;
  }
  w->owner = Self();
  w->procedure = c->procedure;
  w->className = c->name;
  w->title = windowName ? windowName : L"";
  w->style = style;
  w->classStyle = c->style;
  w->x = x == CW_USEDEFAULT ? 0 : x;
  w->y = y == CW_USEDEFAULT ? 0 : y;
  // The default size is 640 x 480; a negative size becomes 0, so the pixel count cannot come from
  // a negative number.
  w->width = width == CW_USEDEFAULT ? 640 : std::max(width, 0);
  w->height = height == CW_USEDEFAULT ? 480 : std::max(height, 0);
  w->parent = parent;
  w->icon = c->icon;
  if (!BrushColour(c->background, &w->background)) w->background = 0;
  const uint32_t index = NewHandleIndex();
  // Index 0 gives 0x40000004 and index 1 gives 0x40000008. The record goes into the table before
  // the procedure first runs, because the procedure receives this handle.
  w->handle = reinterpret_cast<HWND>(HandleBase + 4 * (uintptr_t(index) + 1));
  windows[index] = w;
  DecideDisplay();
  const HWND handle = w->handle;
  // GetSystemMetrics takes the lock itself, and so may anything the procedure calls.
  guard.Unlock();

  MINMAXINFO limits = {};
  const int desktopX = GetSystemMetrics(SM_CXSCREEN), desktopY = GetSystemMetrics(SM_CYSCREEN);
  limits.ptMaxSize = {desktopX, desktopY};
  // The default maximum is 16 more than the desktop each way: 1936 x 1096 on a 1920 x 1080 one.
  // The procedure may change any of these limits.
  limits.ptMaxTrackSize = {desktopX + 16, desktopY + 16};
  limits.ptMinTrackSize = {1, 1};
  w->procedure(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  guard.Lock();
  if (!(style & WS_CHILD)) {
    // std::clamp needs its lower bound no higher than its upper one. If the procedure asks for a
    // minimum of 2000 against a maximum of 1936, the lower bound becomes 1936 and so does the
    // width. Child windows are asked too but keep their size.
    w->width = std::clamp<int>(w->width, std::min<LONG>(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x), limits.ptMaxTrackSize.x);
    w->height = std::clamp<int>(w->height, std::min<LONG>(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y), limits.ptMaxTrackSize.y);
  }
  w->pixels.assign(size_t(w->width) * size_t(w->height), w->background);
  // Only windows of the thread that pumps the display get a backend; those of other threads exist
  // in memory alone.
  if (displayState == DisplayState::Running && w->owner->pumpsDisplay) DisplayCreateWindow(w);
  guard.Unlock();

  // The structure declares its size and position in reverse: height, width, y, x.
  CREATESTRUCTW create = {parameter, instance, menu, parent, height, width, y, x,
                          LONG(style), windowName, className, exStyle};
  // Zero from WM_NCCREATE or -1 from WM_CREATE cancels the window. After a refused WM_NCCREATE,
  // WM_CREATE is not sent, but DestroyWindow still sends its own messages.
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
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE) && (width != w->width || height != w->height)) {
    // The client pixels keep what still fits; the rest shows the class background until
    // the paint that a size change asks for.
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), w->background);
    // Taken before the record gets its new size. Going from 100 x 50 to 80 x 60 keeps 80 pixels of
    // each of the 50 rows and leaves 10 rows of background below.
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
  if (w->backend) DisplayMoveWindow(w);
  return TRUE;
}

// The procedure hears WM_DESTROY while the children still exist and WM_NCDESTROY after they were
// asked to go; the record is marked last, so the handle works throughout. Only the owning thread
// may do this.
BOOL DestroyWindow(HWND handle) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w || w->owner != Self()) return FALSE;
  WNDPROC procedure = w->procedure;
  guard.Unlock();
  procedure(handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  guard.Lock();
  // Collected first, because destroying a child runs its procedure, which needs the lock free and
  // may change the table.
  for (int i = 0; i < windowCount; ++i)
    if (windows[i] && !windows[i]->destroyed && windows[i]->parent == handle) children.push_back(windows[i]->handle);
  guard.Unlock();
  for (HWND child : children) DestroyWindow(child);
  procedure(handle, WM_NCDESTROY, 0, 0);
  guard.Lock();
  // A handler may have destroyed this window in a nested call; the teardown must run once.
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
  // Only the change from hidden to shown asks for a paint and makes a top-level window the active
  // one; showing a visible window again does neither.
  if (show && !was) {
    w->invalid = true;
    if (!(w->style & WS_CHILD)) lastShown = w;
  }
  if (w->backend) DisplayShowWindow(w, show);
  // Worked out while the lock protects the state, then acted on after it is released.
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
  // Goes straight to the procedure, ahead of any posted messages; for another thread's window this
  // waits until that thread has painted.
  if (paint) SendMessageW(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL InvalidateRect(HWND handle, const RECT*, BOOL) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  // The rectangle is ignored and the whole window is marked. Several calls before the next paint
  // lead to one WM_PAINT.
  w->invalid = true;
  WakeThread(w->owner);
  return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  Guard guard;
  if (Window* w = FindWindowRecord(handle)) {
    *rect = {0, 0, w->width, w->height};
    return TRUE;
  }
  // The handle is not one of ours, so it may name a window on the display. This can settle the
  // display state too, and then the calling thread becomes the one that pumps it.
  DecideDisplay();
  if (displayState == DisplayState::Running && handle &&
      DisplayForeignWindowRect(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)), rect))
    return TRUE;
  *rect = {0, 0, 0, 0};
  return FALSE;
}

// No frame is added: the size is that of the client area. A window at x 10 with width 640 has its
// right edge at 650.
BOOL GetWindowRect(HWND handle, LPRECT rect) {
  if (!rect) return FALSE;
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
  return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return nullptr;
  // Cleared before the drawing starts, so an InvalidateRect made during the paint asks for another
  // one instead of being wiped out.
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
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn; the pair is needed to clear the invalid flag, or FetchMessage would
      // return WM_PAINT again and again.
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_NCCREATE:
      // Zero here would make CreateWindowExW give up.
      return TRUE;
    default:
      return 0;
  }
}

BOOL GetMessageW(LPMSG msg, HWND, UINT, UINT) {
  if (!msg) return -1;
  FetchMessage(msg, true, true, nullptr);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  if (!msg) return FALSE;
  return FetchMessage(msg, false, (remove & PM_REMOVE) != 0, nullptr) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC procedure;
  {
    Guard guard;
    Window* w = FindWindowRecord(msg->hwnd);
    // A message may outlive its window, and a procedure runs only on the thread that owns it;
    // otherwise the message is dropped with 0.
    if (!w || w->owner != Self()) return 0;
    procedure = w->procedure;
  }
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard;
  // With a null handle the message goes to the calling thread's own queue.
  ThreadRecord* target = Self();
  if (handle) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    target = w->owner;
  }
  return PostToThread(target, MSG{handle, message, wParam, lParam, 0, {0, 0}}) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadRecord* self = Self();
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return 0;
  // On the owner's thread this is a plain call that touches no queue; waiting for itself would
  // never end.
  if (w->owner == self) {
    WNDPROC procedure = w->procedure;
    guard.Unlock();
    return procedure(handle, message, wParam, lParam);
  }
  // Handled on the window's thread while this one waits; messages sent to this thread's
  // own windows meanwhile are answered here, so two threads sending to each other meet.
  SentMessage sent{handle, message, wParam, lParam};
  // The message sits in this stack frame while the owner's list points to it. That holds because
  // the function leaves only once done is set, and a terminated sender parks with its stack
  // intact.
  sent.sender = self;
  ThreadRecord* owner = w->owner;
  if (owner->sentLast) owner->sentLast->next = &sent;
  else owner->sentFirst = &sent;
  owner->sentLast = &sent;
  WakeThread(owner);
  while (!sent.done) {
    if (self->terminateRequested.load()) {
      guard.Unlock();
      ParkSelf();  // a sender terminated while it waits never returns
    }
    if (HandleOneSent(self, guard)) continue;
    self->wake.wait(guard.Lk());
  }
  return sent.result;
}

void PostQuitMessage(int exitCode) {
  ThreadRecord* self = Self();
  Guard guard;
  // A flag and not a queue entry, so a full queue cannot lose it, and a second call before it is
  // fetched merely replaces the exit code.
  self->quitPosted = true;
  self->quitCode = exitCode;
  WakeThread(self);
}

// A window's timers belong to the thread that owns the window, which alone may arm or
// kill them: a call from another thread fails with ERROR_ACCESS_DENIED, as the platform
// documents it.
UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT period, TIMERPROC) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return 0;
  if (w->owner != Self()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (period < 10) period = 10;  // the shortest period a window timer has
  Timer* slot = nullptr;
  // A free slot is only remembered while the search goes on, because a later slot may hold the
  // same timer. If slot 0 is free and slot 2 has this window and id, slot 2 is rearmed and no
  // duplicate appears.
  for (Timer& t : w->owner->timers) {
    if (t.active && t.window == handle && t.id == id) {
      slot = &t;
      break;
    }
    if (!t.active && !slot) slot = &t;
  }
  if (!slot) return 0;
  *slot = Timer{handle, id, period, Clock::now() + std::chrono::milliseconds(period), true};
  WakeThread(w->owner);
  return id ? id : 1;
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return FALSE;
  if (w->owner != Self()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  for (Timer& t : w->owner->timers) {
    if (t.active && t.window == handle && t.id == id) {
      // Ticks are made from the slot at fetch time and not queued, so no later fetch returns one
      // for this timer.
      t.active = false;
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
// Shared by the caller and the helper thread. The result is written before done, so whoever sees
// done set can read it.
struct BoxState {
  std::atomic<int32_t> done{0};
  int result = IDOK;
};

// Stands in for a box nobody can see: the text goes to stderr and the answer is IDOK at once.
int HeadlessBox(const wchar_t* text, const wchar_t* caption) {
  std::fprintf(stderr, "%s\n%s\n", ToUtf8(caption ? caption : L"").c_str(),
               ToUtf8(text ? text : L"").c_str());
  std::fflush(stderr);
  return IDOK;
}
}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Read once, so the test below and the helper thread use the same hook even if it is changed
  // meanwhile.
  auto hook = CompatMessageBoxHook;
  if (!hook && CompatHeadless()) return HeadlessBox(text, caption);
  // The box runs on a helper thread; this thread keeps dispatching its own messages until
  // the box is answered, as a modal box does.
  ThreadRecord* self = Self();
  // Shared: the helper may outlive a caller that gets terminated while the box is open.
  auto state = std::make_shared<BoxState>();
  // Copies for the helper, which may still be running when the caller's strings are gone.
  std::wstring boxText = text ? text : L"", boxCaption = caption ? caption : L"";
  std::thread([state, self, hook, owner, boxText, boxCaption, type] {
    int result = hook ? hook(owner, boxText.c_str(), boxCaption.c_str(), type)
                      : DisplayMessageBox(boxText.c_str(), boxCaption.c_str(), type);
    // A negative result falls back to stderr, so the text is shown and the caller still gets an
    // answer.
    if (result < 0) result = HeadlessBox(boxText.c_str(), boxCaption.c_str());
    Guard guard;
    state->result = result;
    state->done.store(1);
    // The caller may be asleep in FetchMessage, which notices done only when it wakes.
    WakeThread(self);
  }).detach();
  bool quit = false;
  int quitCode = 0;
  MSG msg;
  while (!state->done.load()) {
    if (!FetchMessage(&msg, true, true, &state->done)) continue;
    if (msg.message == WM_QUIT) {
      // The quit message must not end the box, but the outer loop needs it: it is kept here and
      // posted again after the answer.
      quit = true;
      quitCode = int(msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (quit) PostQuitMessage(quitCode);
  return state->result;
}

int ShowCursor(BOOL show) {
  // fetch_add and fetch_sub return the old value, so the step is applied again: from 0, showing
  // returns 1 and hiding returns -1.
  const int counter = show ? cursorCounter.fetch_add(1) + 1 : cursorCounter.fetch_sub(1) - 1;
  Guard guard;
  if (displayThread) {
    if (displayThread == Self()) {
      guard.Unlock();
      DisplayApplyCursor(counter);
    } else {
      // Only the display thread touches the cursor; once woken, it applies the current counter on
      // its next pass through FetchMessage.
      WakeThread(displayThread);
    }
  }
  return counter;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Only its address matters, as a handle that is not null and stays the same on every call.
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
  // A size set through the Compat functions wins only when both parts are positive.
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

HWND SetClipboardViewer(HWND window) {
  HWND previous;
  {
    Guard guard;
    // Handed back to the new viewer, which has to pass clipboard messages on to it.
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
    // The first viewer is known here and is simply replaced. The links further down are kept by
    // the viewers themselves, so the first one is told and passes the message along.
    if (first == leaving) {
      firstViewer = next;
      return TRUE;
    }
  }
  if (first) SendMessageW(first, WM_CHANGECBCHAIN, WPARAM(leaving), LPARAM(next));
  return TRUE;
}
