// The primitives on Win32, with calls Windows XP has.
#include <windows.h>

#include <cstring>
#include <new>

#include "sync/sync.h"

namespace Sync {

namespace {

// The lock is built by placement new in the byte array, so std::launder is needed to get a valid
// pointer to the object living there.
CRITICAL_SECTION* SectionIn(unsigned char* state) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(state));
}
// Copies the handle out of raw bytes. Thread leaves those bytes unset until Start succeeds, so its
// callers check started_ first.
HANDLE HandleIn(const unsigned char* state) {
  HANDLE handle;
  std::memcpy(&handle, state, sizeof handle);
  return handle;
}

}  // namespace

Mutex::Mutex() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof state_ && alignof(CRITICAL_SECTION) <= 8);
  InitializeCriticalSection(new (state_) CRITICAL_SECTION);
}
Mutex::~Mutex() { DeleteCriticalSection(SectionIn(state_)); }
void Mutex::Lock() { EnterCriticalSection(SectionIn(state_)); }
void Mutex::Unlock() { LeaveCriticalSection(SectionIn(state_)); }

Event::Event() {
  static_assert(sizeof(HANDLE) <= sizeof state_);
  // The two FALSE arguments make the event auto-reset, so a satisfied wait clears it, and
  // initially unset.
  HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::memcpy(state_, &handle, sizeof handle);
  ready_ = handle != nullptr;
}
Event::~Event() {
  if (ready_) CloseHandle(HandleIn(state_));
}
void Event::Set() { SetEvent(HandleIn(state_)); }
void Event::Wait() { WaitForSingleObject(HandleIn(state_), INFINITE); }
// A count of 0 only polls; a timeout and a failed wait both give false.
bool Event::WaitFor(unsigned milliseconds) {
  // INFINITE is the largest count: a wait that long is one without end.
  return WaitForSingleObject(HandleIn(state_), milliseconds) == WAIT_OBJECT_0;
}

namespace {

struct Launch {
  void (*main)(void*);
  void* argument;
};

DWORD WINAPI ThreadMain(LPVOID parameter) {
  // Copied and freed before main runs, so nothing is left to free if main ends the thread itself.
  const Launch launch = *static_cast<Launch*>(parameter);
  delete static_cast<Launch*>(parameter);
  launch.main(launch.argument);
  return 0;
}

}  // namespace

Thread::~Thread() { Detach(); }

bool Thread::Start(void (*main)(void*), void* argument) {
  static_assert(sizeof(HANDLE) <= sizeof handle_);
  if (started_) return false;
  Launch* launch = new (std::nothrow) Launch{main, argument};
  if (!launch) return false;
  // Once this succeeds the new thread owns launch and may already have deleted it; only on failure
  // is it still ours to delete.
  HANDLE thread = CreateThread(nullptr, 0, ThreadMain, launch, 0, nullptr);
  if (!thread) {
    delete launch;
    return false;
  }
  std::memcpy(handle_, &thread, sizeof thread);
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  WaitForSingleObject(HandleIn(handle_), INFINITE);
  CloseHandle(HandleIn(handle_));
  // Makes the destructor's Detach a no-op and lets the record be started again.
  started_ = false;
}

void Thread::Detach() {
  if (!started_) return;
  CloseHandle(HandleIn(handle_));  // the thread runs on; nobody waits for it
  started_ = false;
}

}  // namespace Sync
