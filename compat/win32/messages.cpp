// The message queues: posted messages, messages sent across threads (SendMessageW waits
// for the window's own thread to answer), and the fetch at the heart of GetMessageW,
// PeekMessageW and the modal loop of message boxes.
#include "compat/win32/messages.h"

#include "compat/win32/display_sdl.h"
#include "compat/win32/timers.h"
#include "compat/win32/window_table.h"

namespace compat {
namespace {

// Answers the first message another thread sent to this one, if any. Lock held on entry
// and on return; released while the window procedure runs.
bool HandleOneSent(ThreadRecord* self, Guard& guard) {
  SentMessage* sent = self->sentFirst;
  if (!sent) return false;
  self->sentFirst = sent->next;
  if (!self->sentFirst) self->sentLast = nullptr;
  Window* window = FindWindowRecord(sent->window);
  if (!window) {
    FinishSent(sent, 0);
    return true;
  }
  WNDPROC procedure = window->procedure;
  guard.Unlock();
  const LRESULT result = procedure(sent->window, sent->message, sent->wParam, sent->lParam);
  guard.Lock();
  FinishSent(sent, result);
  return true;
}

}  // namespace

// The heart of GetMessageW, PeekMessageW and the modal loop of message boxes: answers
// sent messages, then returns posted messages, the quit message, paints and timer ticks,
// in that order, as Windows does. Waits when wait is set, until a message or *stop.
bool FetchMessage(MSG* out, bool wait, bool remove, const std::atomic<int32_t>* stop) {
  ThreadRecord* self = Self();
  Guard guard;
  for (;;) {
    if (self->terminateRequested.load()) {
      guard.Unlock();
      ParkSelf();
    }
    if (HandleOneSent(self, guard)) continue;
    if (self->pumpsDisplay) {
      guard.Unlock();
      self->wakePending.store(0);
      DisplayPump();
      DisplayPresentDirty();
      DisplayApplyCursor();
      guard.Lock();
      if (self->sentFirst) continue;
    }
    if (self->postedCount > 0) {
      *out = self->posted[self->postedHead];
      if (remove) {
        self->postedHead = (self->postedHead + 1) % PostedCapacity;
        --self->postedCount;
      }
      return true;
    }
    if (self->quitPosted) {
      *out = MSG{nullptr, WM_QUIT, WPARAM(self->quitCode), 0, 0, {0, 0}};
      if (remove) self->quitPosted = false;
      return true;
    }
    for (Window* w : WindowsOf(self)) {
      if (w->invalid && w->visible) {
        *out = MSG{w->handle, WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
      }
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point earliest = Clock::time_point::max();
    if (Timer* t = NextDueTimer(self, now, &earliest)) {
      *out = MSG{t->window, WM_TIMER, WPARAM(t->id), 0, 0, {0, 0}};
      if (remove) t->due = now + std::chrono::milliseconds(t->period);
      return true;
    }
    if (stop && stop->load()) return false;
    if (!wait) return false;
    if (self->pumpsDisplay) {
      int timeout = -1;
      if (earliest != Clock::time_point::max()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - now).count();
        timeout = int(ms < 0 ? 0 : ms + 1);
      }
      guard.Unlock();
      DisplayWait(timeout);
      guard.Lock();
    } else if (earliest != Clock::time_point::max()) {
      self->wake.wait_until(guard.Lk(), earliest);
    } else {
      self->wake.wait(guard.Lk());
    }
  }
}

}  // namespace compat

using namespace compat;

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
    if (!w || w->owner != Self()) return 0;
    procedure = w->procedure;
  }
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard;
  ThreadRecord* target = Self();
  if (handle) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    target = w->owner;
  }
  return PostToThread(target, MSG{handle, message, wParam, lParam, 0, {0, 0}}) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard;
  ThreadRecord* target = FindThreadRecord(threadId);
  if (!target || target->finished.load() || target->terminateRequested.load()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostToThread(target, MSG{nullptr, message, wParam, lParam, 0, {0, 0}}) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadRecord* self = Self();
  Guard guard;
  Window* w = FindWindowRecord(handle);
  if (!w) return 0;
  if (w->owner == self) {
    WNDPROC procedure = w->procedure;
    guard.Unlock();
    return procedure(handle, message, wParam, lParam);
  }
  // Handled on the window's thread while this one waits; messages sent to this thread's
  // own windows meanwhile are answered here, so two threads sending to each other meet.
  SentMessage sent{handle, message, wParam, lParam};
  sent.sender = self;
  ThreadRecord* owner = w->owner;
  if (owner->sentLast)
    owner->sentLast->next = &sent;
  else
    owner->sentFirst = &sent;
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
  self->quitPosted = true;
  self->quitCode = exitCode;
  WakeThread(self);
}
