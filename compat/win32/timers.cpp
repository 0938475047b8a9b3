// Window timers: each thread's timer slots, armed and killed by the thread that owns the
// window, and the next one due for the message fetch.
#include "compat/win32/timers.h"

#include "compat/win32/window_table.h"

namespace compat {

Timer* NextDueTimer(ThreadRecord* self, Clock::time_point now, Clock::time_point* earliest) {
  Timer* due = nullptr;
  for (Timer& t : self->timers) {
    if (!t.active) continue;
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (t.due < *earliest) *earliest = t.due;
  }
  return due;
}

void KillWindowTimers(Window* w) {
  for (Timer& t : w->owner->timers)
    if (t.active && t.window == w->handle) t.active = false;
}

}  // namespace compat

using namespace compat;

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
      t.active = false;
      return TRUE;
    }
  }
  return FALSE;
}
