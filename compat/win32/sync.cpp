// Critical sections and events: the waits the framework's worker pools use on both systems.
//
// A critical section is a recursive mutex of its own, as on Windows (the owner may enter
// again). An event is a flag under a mutex of its own with a condition variable; its handle
// is the event's address, kept in one set so that WaitForSingleObject and CloseHandle tell
// events from the other handles. A thread terminated while it waits here parks inside the
// wait (the park signal interrupts it), as a terminated Windows thread never returns from
// its wait; a thread terminated inside a critical section leaves it owned, as on Windows.
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "internal.h"

namespace {

struct Event {
  std::mutex lock;
  std::condition_variable changed;
  bool manualReset = false;
  bool signalled = false;
};

std::mutex eventsLock;
std::unordered_set<Event*> events;

// A wait for any of several events: every set of an event counts here after the event
// itself is set, and such a wait sleeps until the count moves past what it read before it
// looked at its events, so a set between its look and its sleep is never missed.
std::mutex anyLock;
std::condition_variable anySet;
uint64_t setCount = 0;  // under anyLock

Event* FindEvent(HANDLE handle) {
  std::lock_guard<std::mutex> hold(eventsLock);
  auto found = events.find(static_cast<Event*>(handle));
  return found == events.end() ? nullptr : *found;
}

std::recursive_mutex* MutexOf(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->Implementation);
}

}  // namespace

namespace compat {

bool WaitForEvent(HANDLE handle, DWORD milliseconds, DWORD* result) {
  Event* event = FindEvent(handle);
  if (!event) return false;
  std::unique_lock<std::mutex> hold(event->lock);
  const auto ready = [event] { return event->signalled; };
  if (milliseconds == INFINITE) {
    event->changed.wait(hold, ready);
  } else if (!event->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ready)) {
    *result = WAIT_TIMEOUT;
    return true;
  }
  if (!event->manualReset) event->signalled = false;
  *result = WAIT_OBJECT_0;
  return true;
}

bool CloseEventHandle(HANDLE handle) {
  Event* event = nullptr;
  {
    std::lock_guard<std::mutex> hold(eventsLock);
    auto found = events.find(static_cast<Event*>(handle));
    if (found == events.end()) return false;
    event = *found;
    events.erase(found);
  }
  delete event;
  return true;
}

}  // namespace compat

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
  Event* event = new (std::nothrow) Event;
  if (!event) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  try {
    std::lock_guard<std::mutex> hold(eventsLock);
    events.insert(event);
  } catch (const std::bad_alloc&) {
    delete event;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return event;
}

namespace {
BOOL SetSignalled(HANDLE handle, bool signalled) {
  Event* event = FindEvent(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> hold(event->lock);
    event->signalled = signalled;
    if (!signalled) return TRUE;
    event->changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(anyLock);
    ++setCount;
  }
  anySet.notify_all();
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE handle) { return SetSignalled(handle, true); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<Event*> waited;
  for (DWORD i = 0; i < count; ++i) {
    Event* event = FindEvent(handles[i]);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    waited.push_back(event);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> any(anyLock);
  for (;;) {
    const uint64_t seen = setCount;
    any.unlock();
    // The first one set, in the caller's order, as Windows answers.
    for (DWORD i = 0; i < count; ++i) {
      std::lock_guard<std::mutex> hold(waited[i]->lock);
      if (!waited[i]->signalled) continue;
      if (!waited[i]->manualReset) waited[i]->signalled = false;
      return WAIT_OBJECT_0 + i;
    }
    any.lock();
    const auto moved = [seen] { return setCount != seen; };
    if (milliseconds == INFINITE)
      anySet.wait(any, moved);
    else if (!anySet.wait_until(any, deadline, moved))
      return WAIT_TIMEOUT;
  }
}

BOOL ResetEvent(HANDLE handle) { return SetSignalled(handle, false); }
