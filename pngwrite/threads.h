// The few thread calls the writer's pool needs, one backend a system (threads_win32.cpp:
// CreateThread, critical sections and events, all in Windows XP; threads_posix.cpp:
// pthreads). Windows builds of the win32 thread model have no std::thread or std::mutex,
// so nothing else in the library takes a lock or starts a thread.
#pragma once

namespace pngwrite {

// A lock that is not recursive in use (the Win32 one is, but nothing relies on it).
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Ready() const { return handle_ != nullptr; }
  void Enter();
  void Leave();

 private:
  void* handle_;
};

// An auto-reset event: Set lets one Wait through, now or the next one to come; Sets before
// a Wait do not add up.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool Ready() const { return handle_ != nullptr; }
  void Set();
  void Wait();

 private:
  void* handle_;
};

// Starts a thread that runs main(argument) and is never joined; false when none could be
// started.
bool StartDetachedThread(void (*main)(void*), void* argument);

}  // namespace pngwrite
