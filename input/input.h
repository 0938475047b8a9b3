// The polled keyboard and mouse state. The window procedure feeds it, the application reads
// it and ends each input frame with ResetInput. Key codes are the platform's virtual-key
// numbers (0 to 255); nothing here knows the platform itself.
#pragma once
#include <atomic>
#include <cstdint>

// Who touches what, and on which thread
// -------------------------------------
// Main thread (window procedure): KeyDown/KeyUp with weight 0 for key messages, MouseMoved
//   for mouse moves, and direct stores of 1 into ButtonWentDown, ButtonWentUp, LeftButton,
//   MiddleButton and RightButton, and of the message's first parameter into Wheel.
// Process thread (application): reads any field at any time; calls ResetInput, which clears
//   the frame fields and may replay one deferred key event, so KeyDown/KeyUp (and the text
//   recording with its hooks) also run on this thread; sets KeyBlocked, QueueEnabled and,
//   after start-up, ClearModifiers; may inject events of its own with a non-zero weight.
//
// Every field is one atomic word of its width, so a poll never sees a torn value and needs
// no lock. Writers are serialised by one small spin lock (InputLock, inside the library)
// around their compound steps only: the state update of one key event, one reset including
// its queue pop, one mouse move, one queue push, one text append and one text copy.
// What that gives, and no more:
// - The state update of a key event (LastKey, AnyKeyEvent, AnyKeyDown or AnyKeyUp, KeyHeld,
//   KeyReleased, or the queue push that defers it) lands wholly before or wholly after a
//   concurrent reset, and a queue entry is never lost or replayed twice.
// - The rest of the event, its text recording and its KeyBalance weight, follows outside
//   the lock, so a reset (or another event) may fall between the state update and the
//   recording; each of those steps is whole in itself (one append, one atomic add).
// - The window procedure's direct button and wheel stores take no lock: each is a single
//   flag that a concurrent reset clears before or after, so a reset between the two stores
//   of one press may leave LeftButton set with ButtonWentDown clear.
// - A thread stopped for good inside a section (the close terminates the process thread
//   wherever it is) leaves that one step partly written, every word still whole; the host,
//   which knows when it stopped the thread, frees the lock with ReleaseInputLockOf.
// The hooks (OnKeyEvent, OnTextAppended) always run outside the lock and may call any of
// these routines.
// KeyDownNow (the live state, below) is written by KeyDown, KeyUp and ReleaseLiveKeys only,
// on whichever thread calls them, outside the lock: one store of one word per event, so it needs no
// order with the rest of the event. Resets and replays never write it. Two threads sending
// the same key at once (the window and an injecting application) leave the later store.

// One deferred key event.
struct QueuedKey {
  std::atomic<int32_t> Key{0};
  std::atomic<int32_t> Up{0};  // 1 for key-up, 0 for key-down
};

inline constexpr int32_t KeyCount = 256;
inline constexpr int32_t KeyQueueSize = 256;

struct MouseRecord {
  std::atomic<int32_t> ButtonWentDown{0};  // a button went down since the last reset
  std::atomic<int32_t> ButtonWentUp{0};    // a button went up since the last reset
  std::atomic<int32_t> Moved{0};           // the last move changed the position
  std::atomic<int32_t> LeftButton{0};      // the left button went down or up since the last reset
  std::atomic<int32_t> MiddleButton{0};
  std::atomic<int32_t> RightButton{0};
  std::atomic<int32_t> Wheel{0};   // first parameter of the last wheel message; 0 after a reset
  std::atomic<int32_t> MouseX{0};  // client position of the last move, 0 to 65535
  std::atomic<int32_t> MouseY{0};
  std::atomic<int32_t> DeltaX{0};  // previous minus new position: positive when moving left/up
  std::atomic<int32_t> DeltaY{0};
};

struct KeyboardRecord {
  std::atomic<int32_t> LastKey{0};               // code of the last applied key event
  std::atomic<int32_t> KeyReleased[KeyCount]{};  // went up since the last reset
  std::atomic<int32_t> KeyHeld[KeyCount]{};      // went down, not yet up (see ResetInput)
  std::atomic<int32_t> AnyKeyUp{0};              // some key went up since the last reset
  std::atomic<int32_t> AnyKeyDown{0};            // some key has gone down, ever
  std::atomic<int32_t> KeyBalance{0};            // key-up adds its weight, key-down takes it
  std::atomic<int32_t> AnyKeyEvent{0};           // some key event applied since the last reset
  std::atomic<int32_t> KeyBlocked[KeyCount]{};   // weight-0 events ignored, held state kept
  std::atomic<int32_t> ClearModifiers{1};        // resets also clear keys 16 to 19
  std::atomic<int32_t> QueueMode{0};             // new key events are deferred
  std::atomic<int32_t> QueueEnabled{0};          // deferring allowed; 0 drops the queue
  QueuedKey KeyQueue[KeyQueueSize]{};
  std::atomic<int32_t> QueueCount{0};  // 0 to KeyQueueSize
};

struct InputRecord {
  MouseRecord MouseState;
  KeyboardRecord KeyboardState;
};

extern InputRecord InputState;

// The live key state, beside the record: KeyDownNow[k] is 1 while key k is down, as the key
// events have told so far, and no reset touches it. Where KeyHeld reads "went down since the
// last reset" (a key kept down reads as one press per auto-repeat), this reads "is down now",
// so a key held for half a second reads down at every frame of it. It follows every KeyDown
// and KeyUp call as the call comes, whether the event is then applied, deferred or blocked
// (a blocked key is still pressed); the queue's replays leave it alone, since their event
// was counted when it came.
extern std::atomic<int32_t> KeyDownNow[KeyCount];
// KeyDownNow[key] for 0 to 255; 0 for any other code.
int32_t KeyIsDown(int32_t key);
// Every live key up at once: the window calls it when it loses the keyboard, whose later
// key-ups go elsewhere. KeyHeld and the rest of the record stay as they are.
void ReleaseLiveKeys();

// Apply one key event. Only the low 8 bits of key count; code 0 is ignored. weight is 0 for
// window and replayed events; a non-zero weight passes KeyBlocked and changes KeyBalance.
void KeyDown(int32_t key, int32_t weight);
void KeyUp(int32_t key, int32_t weight);
// Defer one event (up: 1 key-up, 0 key-down); dropped when deferring is off or the queue
// is full.
void QueueKey(int32_t key, int32_t up);
// Apply a mouse position (unsigned 16-bit client coordinates).
void MouseMoved(int32_t x, int32_t y);
// End of an input frame: clears what happened since the last reset and replays at most one
// deferred key event, the most recent first.
void ResetInput();
// The calling thread's token in the input lock: non-zero, different for every thread.
int32_t InputThreadToken();
// For the one who stopped a thread for good (it never runs again): frees the input lock if
// that thread, known by its token, held it. Returns 1 when it did.
int32_t ReleaseInputLockOf(int32_t token);
// The start-up step, run once from the framework's static initialisation: one reset, then
// the modifier keys 16 to 19 keep their held state across resets (ClearModifiers 0), and
// the line countdown of the typed text starts at its width.
void InitialiseInput();
