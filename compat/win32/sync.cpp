// Critical sections and events.
//
// A critical section is a recursive mutex of its own, as on Windows (the owner may enter
// again). An event is an object of the handle table (handles.h), its state (the flag and
// what guards and signals it) in one struct; every call that uses an event holds a
// reference for as long as it does, so a CloseHandle during a wait frees the event only
// once the wait is over, as Windows keeps an object while a wait holds it. A thread
// terminated while it waits here parks inside the wait (the park signal interrupts it), as
// a terminated Windows thread never returns from its wait; a thread terminated inside a
// critical section leaves it owned, as on Windows. The events wait with the framework's own
// primitives (sync/), whose rules hold here; their waiters sleep at most until the wait's
// time is up.
#include <chrono>
#include <mutex>
#include <new>

#include "compat/win32/handles.h"
#include "sync/sync.h"

namespace {

using Clock = std::chrono::steady_clock;

// One wait's place in an event's (or the any-wait's) queue: it sleeps until woken or until
// the wait's time is up, whichever comes first.
class TimedWaiter final : public Sync::Waiter {
 public:
  explicit TimedWaiter(DWORD milliseconds)
      : endless_(milliseconds == INFINITE),
        deadline_(Clock::now() + std::chrono::milliseconds(endless_ ? 0 : milliseconds)) {}
  bool Ready() const { return event_.Ready(); }
  bool Expired() const { return !endless_ && Clock::now() >= deadline_; }

 private:
  void Sleep() override {
    if (endless_) {
      event_.Wait();
      return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() > 0) event_.WaitFor(unsigned(left.count()));
  }
  void Wake() override { event_.Set(); }
  const bool endless_;
  const Clock::time_point deadline_;
  Sync::Event event_;
};

// What a wait that cannot sleep on answers: its time is up, or (no event to sleep on) it
// fails for want of memory.
DWORD EndWithoutSleep(const TimedWaiter& self) {
  if (self.Ready()) return WAIT_TIMEOUT;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return WAIT_FAILED;
}

// What an event is: a flag under a mutex of its own, with the queue of its waiters.
struct EventState {
  Sync::Mutex lock;
  Sync::Condition changed;  // its waiters, under lock
  bool manualReset = false;
  bool signalled = false;  // under lock
};

// A wait for any of several events: every set of an event counts here after the event
// itself is set, and such a wait sleeps until the count moves past what it read before it
// looked at its events, so a set between its look and its sleep is never missed.
Sync::Mutex anyLock;
Sync::Condition anySet;  // under anyLock
uint64_t setCount = 0;   // under anyLock

class Event : public compat::HandleObject {
 public:
  static constexpr compat::HandleKind Kind_ = compat::HandleKind::Event;
  Event(bool manualReset, bool signalled) : HandleObject(Kind_) {
    state.manualReset = manualReset;
    state.signalled = signalled;
  }
  DWORD Wait(DWORD milliseconds) override {
    TimedWaiter self(milliseconds);
    // The lock is taken by hand: a terminated thread parks inside its sleep, with the lock
    // let go, as the condition leaves it.
    state.lock.Lock();
    while (!state.signalled) {
      if (self.Expired() || !self.Ready()) {
        state.lock.Unlock();
        return EndWithoutSleep(self);
      }
      state.changed.Wait(state.lock, self);
    }
    if (!state.manualReset) state.signalled = false;
    state.lock.Unlock();
    return WAIT_OBJECT_0;
  }
  // Takes the event when it is set (an auto-reset one is reset again); false otherwise.
  bool TakeIfSet() {
    Sync::Hold hold(state.lock);
    if (!state.signalled) return false;
    if (!state.manualReset) state.signalled = false;
    return true;
  }
  void Set(bool signalled) {
    {
      Sync::Hold hold(state.lock);
      state.signalled = signalled;
      if (!signalled) return;
      state.changed.WakeAll();
    }
    Sync::Hold hold(anyLock);
    ++setCount;
    anySet.WakeAll();
  }
  EventState state;
};
using HeldEvent = compat::Held<Event>;

std::recursive_mutex* MutexOf(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->Implementation);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // Windows XP raises an exception when it has no memory for the section; so does this.
  section->Implementation = new std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete MutexOf(section);
  section->Implementation = nullptr;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name) {  // named events reach other processes: not part of this subset
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Event* event = new (std::nothrow) Event(manualReset != FALSE, initialState != FALSE);
  if (!event) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return compat::OpenHandle(event);
}

namespace {
BOOL SetSignalled(HANDLE handle, bool signalled) {
  HeldEvent event(handle);
  if (!event) return FALSE;
  event->Set(signalled);
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE handle) { return SetSignalled(handle, true); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Each event held for the whole wait, released however it ends.
  struct HeldEvents {
    Event* events[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    ~HeldEvents() {
      for (DWORD i = 0; i < count; ++i) compat::Release(events[i]);
    }
  } waited;
  for (DWORD i = 0; i < count; ++i) {
    Event* event = compat::AcquireAs<Event>(handles[i]);
    if (!event) return WAIT_FAILED;
    waited.events[waited.count++] = event;
  }
  TimedWaiter self(milliseconds);
  anyLock.Lock();
  for (;;) {
    const uint64_t seen = setCount;
    anyLock.Unlock();
    // The first one set, in the caller's order, as Windows answers.
    for (DWORD i = 0; i < count; ++i)
      if (waited.events[i]->TakeIfSet()) return WAIT_OBJECT_0 + i;
    anyLock.Lock();
    while (setCount == seen) {
      if (self.Expired() || !self.Ready()) {
        anyLock.Unlock();
        return EndWithoutSleep(self);
      }
      anySet.Wait(anyLock, self);
    }
  }
}

BOOL ResetEvent(HANDLE handle) { return SetSignalled(handle, false); }
