// Critical sections and events.
//
// A critical section is a recursive mutex of its own, as on Windows (the owner may enter
// again). An event is an object of the handle table (handles.h), its state (the flag and
// what guards and signals it) in one struct; every call that uses an event holds a
// reference for as long as it does, so a CloseHandle during a wait frees the event only
// once the wait is over, as Windows keeps an object while a wait holds it. A thread
// terminated while it waits here parks inside the wait (the park signal interrupts it), as
// a terminated Windows thread never returns from its wait; a thread terminated inside a
// critical section leaves it owned, as on Windows.
#include <condition_variable>
#include <mutex>
#include <new>

#include "compat/win32/handles.h"

namespace {

// What an event is: a flag under a mutex of its own with a condition variable.
struct EventState {
  std::mutex lock;
  std::condition_variable changed;
  bool manualReset = false;
  bool signalled = false;  // under lock
};

// A wait for any of several events: every set of an event counts here after the event
// itself is set, and such a wait sleeps until the count moves past what it read before it
// looked at its events, so a set between its look and its sleep is never missed.
std::mutex anyLock;
std::condition_variable anySet;
uint64_t setCount = 0;  // under anyLock

class Event : public compat::HandleObject {
 public:
  static constexpr compat::HandleKind Kind_ = compat::HandleKind::Event;
  Event(bool manualReset, bool signalled) : HandleObject(Kind_) {
    state.manualReset = manualReset;
    state.signalled = signalled;
  }
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> hold(state.lock);
    const auto ready = [this] { return state.signalled; };
    if (milliseconds == INFINITE) {
      state.changed.wait(hold, ready);
    } else if (!state.changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (!state.manualReset) state.signalled = false;
    return WAIT_OBJECT_0;
  }
  // Takes the event when it is set (an auto-reset one is reset again); false otherwise.
  bool TakeIfSet() {
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.signalled) return false;
    if (!state.manualReset) state.signalled = false;
    return true;
  }
  void Set(bool signalled) {
    {
      std::lock_guard<std::mutex> hold(state.lock);
      state.signalled = signalled;
      if (!signalled) return;
      state.changed.notify_all();
    }
    {
      std::lock_guard<std::mutex> hold(anyLock);
      ++setCount;
    }
    anySet.notify_all();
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> any(anyLock);
  for (;;) {
    const uint64_t seen = setCount;
    any.unlock();
    // The first one set, in the caller's order, as Windows answers.
    for (DWORD i = 0; i < count; ++i)
      if (waited.events[i]->TakeIfSet()) return WAIT_OBJECT_0 + i;
    any.lock();
    const auto moved = [seen] { return setCount != seen; };
    if (milliseconds == INFINITE)
      anySet.wait(any, moved);
    else if (!anySet.wait_until(any, deadline, moved))
      return WAIT_TIMEOUT;
  }
}

BOOL ResetEvent(HANDLE handle) { return SetSignalled(handle, false); }
