#include "input/input.h"

#include "input/input_lock.h"
#include "input/text_entry.h"

InputRecord InputState;
std::atomic<int32_t> KeyDownNow[KeyCount]{};
std::atomic<int32_t> InputLockWord{0};

namespace {
KeyboardRecord& Keys = InputState.KeyboardState;
MouseRecord& Mouse = InputState.MouseState;

// The keys whose held state survives resets unless ClearModifiers says otherwise:
// shift, control, alt and pause.
constexpr int32_t FirstModifier = 16;
constexpr int32_t LastModifier = 19;

void QueueKeyLocked(int32_t key, int32_t up) {
  const int32_t count = Keys.QueueCount.load();
  if (Keys.QueueEnabled.load() == 0 || count < 0 || count >= KeyQueueSize) return;
  Keys.KeyQueue[count].Key.store(key);
  Keys.KeyQueue[count].Up.store(up);
  Keys.QueueCount.store(count + 1);
}

// The state part of a key event, under the lock; true when the event was applied and its
// recording and weight are still to come (they run outside the lock).
bool ApplyKeyDownLocked(int32_t key, int32_t weight) {
  // A key-down of a key already held changes nothing, whether it comes from the platform's
  // auto-repeat, the queue or the application.
  if (Keys.KeyHeld[key].load() != 0) return false;
  if (Keys.QueueMode.load() != 0) {
    QueueKeyLocked(key, 0);
    return false;
  }
  if (weight == 0 && Keys.KeyBlocked[key].load() != 0) return false;
  Keys.LastKey.store(key);
  Keys.AnyKeyEvent.store(1);
  Keys.AnyKeyDown.store(1);
  Keys.KeyHeld[key].store(1);
  return true;
}

bool ApplyKeyUpLocked(int32_t key, int32_t weight) {
  if (Keys.QueueMode.load() != 0) {
    QueueKeyLocked(key, 1);
    return false;
  }
  if (weight == 0 && Keys.KeyBlocked[key].load() != 0) return false;
  Keys.LastKey.store(key);
  Keys.AnyKeyEvent.store(1);
  Keys.AnyKeyUp.store(1);
  Keys.KeyReleased[key].store(1);
  Keys.KeyHeld[key].store(0);
  return true;
}

// Recording sees KeyBalance as it was before this event's weight.
void FinishKeyEvent(int32_t key, int32_t up, int32_t weight) {
  RecordKeyEvent(key, up);
  if (up != 0) {
    Keys.KeyBalance.fetch_add(weight);
  } else {
    Keys.KeyBalance.fetch_sub(weight);
  }
}
}  // namespace

void KeyDown(int32_t key, int32_t weight) {
  key &= 0xFF;
  if (key == 0) return;
  KeyDownNow[key].store(1);
  bool applied;
  {
    InputLock lock;
    applied = ApplyKeyDownLocked(key, weight);
  }
  if (applied) FinishKeyEvent(key, 0, weight);
}

void KeyUp(int32_t key, int32_t weight) {
  key &= 0xFF;
  if (key == 0) return;
  KeyDownNow[key].store(0);
  bool applied;
  {
    InputLock lock;
    applied = ApplyKeyUpLocked(key, weight);
  }
  if (applied) FinishKeyEvent(key, 1, weight);
}

void QueueKey(int32_t key, int32_t up) {
  InputLock lock;
  QueueKeyLocked(key, up);
}

void MouseMoved(int32_t x, int32_t y) {
  x &= 0xFFFF;
  y &= 0xFFFF;
  InputLock lock;
  const int32_t dx = Mouse.MouseX.load() - x;
  const int32_t dy = Mouse.MouseY.load() - y;
  Mouse.DeltaX.store(dx);
  Mouse.DeltaY.store(dy);
  Mouse.MouseX.store(x);
  Mouse.MouseY.store(y);
  Mouse.Moved.store(dx != 0 || dy != 0 ? 1 : 0);
}

void ResetInput() {
  int32_t key = 0;
  int32_t up = 0;
  bool applied = false;
  {
    InputLock lock;
    Mouse.ButtonWentDown.store(0);
    Mouse.ButtonWentUp.store(0);
    Mouse.Moved.store(0);
    Mouse.LeftButton.store(0);
    Mouse.MiddleButton.store(0);
    Mouse.RightButton.store(0);
    Mouse.Wheel.store(0);
    // The 512 flag stores are relaxed: each is still whole, and they need no order among
    // themselves; the lock's release publishes them to the next writer.
    for (auto& released : Keys.KeyReleased) released.store(0, std::memory_order_relaxed);
    Keys.AnyKeyUp.store(0);
    Keys.AnyKeyEvent.store(0);
    // Ordinary keys read as "went down since the last reset"; blocked keys keep their state;
    // the modifiers read as truly held unless the application asks otherwise.
    const bool clearModifiers = Keys.ClearModifiers.load() != 0;
    for (int32_t k = 0; k < KeyCount; ++k) {
      const bool modifier = k >= FirstModifier && k <= LastModifier;
      if (modifier ? clearModifiers : Keys.KeyBlocked[k].load(std::memory_order_relaxed) == 0) {
        Keys.KeyHeld[k].store(0, std::memory_order_relaxed);
      }
    }
    Keys.QueueMode.store(0);
    if (Keys.QueueEnabled.load() == 0) {
      Keys.QueueCount.store(0);
      return;
    }
    int32_t count = Keys.QueueCount.load();
    if (count > KeyQueueSize) count = KeyQueueSize;
    if (count <= 0) return;
    // The most recent deferred event comes back first, one per reset. Its state change
    // happens under the same lock, so it belongs to this reset as a whole.
    --count;
    Keys.QueueCount.store(count);
    key = Keys.KeyQueue[count].Key.load() & 0xFF;
    up = Keys.KeyQueue[count].Up.load() != 0 ? 1 : 0;
    if (key != 0) applied = up ? ApplyKeyUpLocked(key, 0) : ApplyKeyDownLocked(key, 0);
  }
  if (applied) FinishKeyEvent(key, up, 0);
}

int32_t KeyIsDown(int32_t key) { return key >= 0 && key < KeyCount ? KeyDownNow[key].load() : 0; }

void ReleaseLiveKeys() {
  for (auto& down : KeyDownNow) down.store(0, std::memory_order_relaxed);
}

int32_t InputThreadToken() {
  static std::atomic<int32_t> next{1};
  thread_local const int32_t token = next.fetch_add(1);
  return token;
}

int32_t ReleaseInputLockOf(int32_t token) {
  int32_t held = token;
  if (token == 0) return 0;
  return InputLockWord.compare_exchange_strong(held, 0, std::memory_order_release) ? 1 : 0;
}

void InitialiseInput() {
  ResetInput();
  Keys.ClearModifiers.store(0);
  TextEntry.WrapCountdown.store(TextEntry.WrapWidth.load());
}
