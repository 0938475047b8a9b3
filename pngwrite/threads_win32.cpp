// The pool's threads and waits on Win32: only calls Windows XP has.
#include <windows.h>

#include <new>

#include "pngwrite/threads.h"

namespace pngwrite {

// Maps locks to heap-allocated critical sections and events to kernel event handles, with null
// marking a failed creation that Ready() reports. The other calls use the handle unchecked. Thread
// start passes ownership of a heap block to the new thread.
Lock::Lock() : handle_(new (std::nothrow) CRITICAL_SECTION) {
  if (handle_) InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(handle_));
}
Lock::~Lock() {
  if (!handle_) return;
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(handle_));
  delete static_cast<CRITICAL_SECTION*>(handle_);
}
void Lock::Enter() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(handle_)); }
void Lock::Leave() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(handle_)); }

// The first FALSE selects auto-reset, so releasing one Wait clears the event; the second creates
// it unset.
Event::Event() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
Event::~Event() {
  if (handle_) CloseHandle(handle_);
}
void Event::Set() { SetEvent(handle_); }
void Event::Wait() { WaitForSingleObject(handle_, INFINITE); }

namespace {

struct Start {
  void (*main)(void*);
  void* argument;
};

DWORD WINAPI ThreadMain(LPVOID parameter) {
  const Start start = *static_cast<Start*>(parameter);
  // The new thread owns the block; the copy above keeps both values usable after this.
  delete static_cast<Start*>(parameter);
  start.main(start.argument);
  return 0;
}

}  // namespace

bool StartDetachedThread(void (*main)(void*), void* argument) {
  Start* start = new (std::nothrow) Start{main, argument};
  if (!start) return false;
  HANDLE thread = CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr);
  if (!thread) {
    // ThreadMain will not run, so ownership stays here.
    delete start;
    return false;
  }
  CloseHandle(thread);  // the thread runs on; nobody waits for it
  return true;
}

}  // namespace pngwrite
