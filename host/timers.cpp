#include "host/timers.h"

#include "host/host.h"
#include "host/window_thread.h"
#include "input/input.h"
#include "render/viewport.h"

int32_t SlotInUse[TimerSlotCount];
std::atomic<int32_t> SlotToggle[TimerSlotCount];
std::atomic<int32_t> SlotOneShot[TimerSlotCount];
std::atomic<void (*)()> SlotCallback[TimerSlotCount];

int32_t FrameTimerSlot = -1, IdleTimerSlot = -1, CursorTimerSlot = -1;
std::atomic<int32_t> CursorShown{0};
std::atomic<int32_t> KeepCursor{0};

namespace {
// The tables have exactly 256 entries: a slot number outside them is ignored rather than
// written past the end.
inline bool ValidSlot(int32_t slot) { return slot >= 0 && slot < TimerSlotCount; }
}  // namespace

namespace {
// The largest count handed out so far: a counter read on another processor a little behind
// (as some multi-processor machines of XP's time had) is taken as this one, never less.
std::atomic<int64_t> latestCount{0};
}  // namespace

double TimeMilliseconds() {
  LARGE_INTEGER now, frequency;
  if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency) ||
      frequency.QuadPart <= 0)
    return 0.0;  // not on any system since XP
  int64_t count = now.QuadPart;
  int64_t latest = latestCount.load();
  while (count > latest && !latestCount.compare_exchange_weak(latest, count)) {}
  if (count < latest) count = latest;
  // Whole seconds and the rest apart, so no count is too large for a double's precision.
  const int64_t perSecond = frequency.QuadPart;
  return double(count / perSecond) * 1000.0 +
         double(count % perSecond) * 1000.0 / double(perSecond);
}

int32_t ReserveTimerSlot() {
  for (int32_t n = TimerSlotCount - 1; n >= 0; --n) {
    if (SlotInUse[n] == 0) {
      SlotInUse[n] = 1;
      return n;
    }
  }
  return -1;
}

namespace {
// The platform arms and kills a window's timers only on the window's own thread, so every
// SetTimer and KillTimer of a slot runs there (RunOnWindowThread), together with the slot
// state it goes with: a tick, which also runs there, never sees half an arming.
struct SlotRequest {
  int32_t slot;
  int32_t period;
  int32_t oneShot;
  void (*callback)();
};

void ArmSlot(void* argument) {
  const SlotRequest& r = *static_cast<const SlotRequest*>(argument);
  SetTimer(MainWindow, UINT_PTR(r.slot) + TimerIdBase, UINT(r.period), nullptr);
  SlotOneShot[r.slot] = r.oneShot;
  SlotToggle[r.slot] = 1;
  if (r.callback) SlotCallback[r.slot] = r.callback;
}

void KillSlot(void* argument) {
  const int32_t slot = *static_cast<const int32_t*>(argument);
  KillTimer(MainWindow, UINT_PTR(slot) + TimerIdBase);
  SlotToggle[slot] = 0;
}

// The frame timer: armed, toggled and one-shot, its callback left as the application set it.
void ArmFrameSlot(void*) {
  SetTimer(MainWindow, UINT_PTR(FrameTimerSlot) + TimerIdBase, UINT(FramePeriod), nullptr);
  SlotToggle[FrameTimerSlot] = 1;
  SlotOneShot[FrameTimerSlot] = 1;
}
}  // namespace

void SetSlotTimer(int32_t slot, int32_t period, int32_t oneShot, void (*callback)()) {
  if (!ValidSlot(slot)) return;
  SlotRequest request = {slot, period, oneShot, callback};
  RunOnWindowThread(ArmSlot, &request);
}

void KillSlotTimer(int32_t slot) {
  if (!ValidSlot(slot)) return;
  RunOnWindowThread(KillSlot, &slot);
}

void StartFrameTimer() {
  if (!RenderHooks.FrameStart) return;
  RenderHooks.FrameStart();
  if (!ValidSlot(FrameTimerSlot)) return;
  RunOnWindowThread(ArmFrameSlot, nullptr);
}

void SlotTick(UINT_PTR timerId) {
  if (timerId < TimerIdBase || timerId >= TimerIdBase + TimerSlotCount) return;
  const int32_t slot = int32_t(timerId - TimerIdBase);
  SlotToggle[slot] = SlotToggle[slot] == 0 ? 1 : 0;
  if (SlotOneShot[slot]) KillSlotTimer(slot);
  if (void (*callback)() = SlotCallback[slot].load()) callback();
}

void CursorReShow() {
  if (CursorVisible != 0 || CursorHideDelay == 0 || InputState.MouseState.Moved == 0 ||
      CursorShown != 0)
    return;
  CursorShown = 1;
  ShowCursor(TRUE);
  SetSlotTimer(CursorTimerSlot, CursorHideDelay, 1, CursorTick);
}

void CursorTick() {
  if (InputState.MouseState.Moved != 0 || KeepCursor != 0) {
    SetSlotTimer(CursorTimerSlot, CursorHideDelay, 1, CursorTick);
    return;
  }
  ShowCursor(FALSE);
  CursorShown = 0;
}
