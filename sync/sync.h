// The wait primitives of the whole tree, written once: a mutex with its scoped holder, a
// condition, an auto-reset event and a thread that is joined or let go. On Windows they are
// calls Windows XP has (critical sections, CreateEventW and WaitForSingleObject,
// CreateThread): the Windows build takes its compilers' win32 thread model, which has no
// std::mutex, std::condition_variable or std::thread. Elsewhere they are pthreads. The
// library stands on the system alone (sync_win32.cpp, sync_posix.cpp); the condition is
// the same code on both (condition.cpp).
//
// Cross-thread rules of the primitives
// ------------------------------------
// - Mutex: Lock and Unlock from any thread, Unlock only by the thread that locked it. Not
//   recursive in use (a critical section is, a pthread mutex is not: rely on neither).
// - Event: Set and Wait from any threads at once. Set lets one Wait through, now or the next
//   to come; Sets before a Wait do not add up. Ready() is false when the system gave none
//   (then neither may be called).
// - Condition: its queue of waiters is guarded by one Mutex, the same for all its calls,
//   which every caller of Wait, WakeOne and WakeAll holds. A waiter queues itself under the
//   mutex before it lets go of it, and a wake takes a waiter off the queue under the mutex
//   before it wakes it, once for each queueing: so no wake is lost (a wake that comes before
//   the waiter sleeps leaves its event set) and none goes to a thread that is not queued.
//   From its wake on, a waiter's record belongs to its own thread again: the wake reads what
//   comes next in the queue before it wakes the waiter. A Wait may also end without a wake
//   (a waiter's sleep may end early; it then takes itself off the queue): callers loop on
//   what they wait for.
// - Waiter: one thread's, on at most one queue at a time; it lives as long as the queue it
//   is on. A waiter that must end its thread's wait for a reason of its own (a stop point's
//   close: host/close_request.h) returns early from Sleep and throws from Resumed: Wait then
//   unwinds as it returns, with the mutex held again and the waiter off the queue, so a
//   Hold may guard the wait and the waiter may go with the unwinding. A Sleep that throws
//   itself leaves the waiter queued and the mutex unlocked: its thread never waits with it
//   again, and it stays alive for the wakes that still find it.
// - Thread: Start, Join and Detach by one thread, its owner; the started function runs on
//   the new thread with its argument, which the owner keeps alive for it.
#pragma once
#include <new>
#include <utility>

namespace Sync {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  // The system's lock in place (a critical section, a pthread mutex): no allocation, so a
  // mutex is always there to take.
  alignas(8) unsigned char state_[64];
};

// Holds a mutex for its scope, also around a condition's Wait (see Waiter).
class Hold {
 public:
  explicit Hold(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Hold() { mutex_.Unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  Mutex& mutex_;
};

// An auto-reset event.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool Ready() const { return ready_; }
  void Set();
  void Wait();
  // Wait for at most milliseconds (by a clock that never goes back); false when they passed
  // without a Set.
  bool WaitFor(unsigned milliseconds);

 private:
  // A Win32 event handle, or a pthread mutex, condition and flag.
  alignas(8) unsigned char state_[128];
  bool ready_ = false;
};

// One thread's place in a condition's queue, and its way of sleeping there.
class Waiter {
 public:
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

 protected:
  Waiter() = default;
  virtual ~Waiter() = default;

 private:
  friend class Condition;
  // Returns after a Wake, at once for one that came before; may return early.
  virtual void Sleep() = 0;
  // Called once for each queueing, by a thread that holds the condition's mutex.
  virtual void Wake() = 0;
  // Called at the end of each Wait, with the mutex held again and the waiter off the queue:
  // where a waiter whose sleep ended early for a reason of its own throws.
  virtual void Resumed() {}

  Waiter* next_ = nullptr;  // the condition's mutex
  bool queued_ = false;     // the condition's mutex
};

// The plain waiter: an event of its own.
class EventWaiter final : public Waiter {
 public:
  EventWaiter() = default;
  ~EventWaiter() override = default;
  bool Ready() const { return event_.Ready(); }

 private:
  void Sleep() override { event_.Wait(); }
  void Wake() override { event_.Set(); }

  Event event_;
};

// Waiters woken in the order they came; each looks again at what it waits for.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Called with mutex held; returns, or throws from self's Resumed, with it held again
  // (a Sleep that throws leaves it unlocked).
  void Wait(Mutex& mutex, Waiter& self);
  void WakeOne();
  void WakeAll();

 private:
  void Remove(Waiter* waiter);

  Waiter* first_ = nullptr;  // the mutex
  Waiter* last_ = nullptr;   // the mutex
};

// A thread of its own. One not joined when its record goes is let go (detached): it runs
// on, and nobody waits for it.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Starts main(argument) on a new thread; false when none could be started. Only on a
  // record with no thread (never started, joined or detached).
  bool Start(void (*main)(void*), void* argument);
  // Starts a copy of main (a lambda, say) on a new thread; false, with nothing started and
  // nothing kept, when no thread could be had. What it captures by reference must outlive
  // the thread (Join before it goes).
  template <class Function>
  bool Start(Function main) {
    Function* owned = new (std::nothrow) Function(std::move(main));
    if (!owned) return false;
    const auto run = [](void* argument) {
      Function* function = static_cast<Function*>(argument);
      (*function)();
      delete function;
    };
    if (Start(run, owned)) return true;
    delete owned;
    return false;
  }
  // Waits for the started function to return (on Windows for the thread's end; on pthreads
  // the thread is detached from its start, so one never joined is nothing to reap);
  // nothing when there is no thread.
  void Join();
  // Lets the thread run on without anyone waiting for it.
  void Detach();
  bool Started() const { return started_; }

 private:
  alignas(8) unsigned char handle_[16];  // a HANDLE, or what a pthread shares with its record
  bool started_ = false;
};

}  // namespace Sync
