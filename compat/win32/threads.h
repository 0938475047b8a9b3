// Threads: their records with the message queues, the window system's one lock (Guard),
// termination and the waits for a thread's end.
//
// Threads and the lock
// --------------------
// Everything the window system keeps (the queues below, windows, timers, DCs) is guarded by
// one mutex (Guard). Window procedures, hooks and message boxes always run with it
// released. A Guard also blocks the signal that parks a terminated thread, so a thread is
// never stopped while it holds the lock: the park then happens the moment the outermost
// Guard ends. Blocking waits (SendMessageW, GetMessageW, MessageBoxW) check the thread's
// terminate request each time they wake, and TerminateThread wakes them, so a thread
// terminated while it waits parks at once and never returns to its caller.
//
// Records of threads
// ------------------
// A record is an object of the handle table (handles.h) with a reference for its handle
// and one for its running thread; it is freed when both are given back: the handle closed
// and the thread's start routine returned. Records that something else may point at for
// good are kept: those of threads that own a window or once ran the display (KeepRecord),
// of threads that showed a message box (its helper wakes them), of terminated threads (a
// parked thread's stack and what it pointed at stay valid until the process ends), and of
// threads CreateThread did not start (nothing tells their end). The list of records that
// FindThreadRecord searches changes under recordsLock (threads.cpp), and a record leaves
// it only with the window system's lock held too: a record found with the lock held stays
// valid until the lock is released. Windows are never freed.
//
// The end of a thread is the word `ended`, set once (by the finished thread under the
// lock, or by the parked thread in its signal handler) and waited for with a futex, so a
// wait for a thread sleeps until the end (no polling) and holds no lock while it sleeps.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "compat/win32/handles.h"
#include "windows.h"

namespace compat {

using Clock = std::chrono::steady_clock;

std::mutex& WindowSystemMutex();

// Holds the window system's lock with the park signal blocked. One Guard per thread at a
// time (the mutex does not nest); Unlock and Lock release and take it again.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  void Unlock();
  void Lock();
  std::unique_lock<std::mutex>& Lk() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
  bool held_ = false;
};

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  struct ThreadRecord* sender = nullptr;
  SentMessage* next = nullptr;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  uint32_t period = 0;
  Clock::time_point due;
  bool active = false;
};

inline constexpr int PostedCapacity = 2048;
inline constexpr int TimerCapacity = 640;

struct ThreadRecord : HandleObject {
  static constexpr HandleKind Kind_ = HandleKind::Thread;
  ThreadRecord() : HandleObject(Kind_) {}
  DWORD Wait(DWORD milliseconds) override;  // for the thread's end
  void Destroy() override;                  // leaves the list first

  pthread_t thread{};
  DWORD id = 0;
  bool created = false;  // made by CreateThread (not the main thread or a foreign one)
  bool kept = false;     // never freed (see above); under the lock
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  int priority = 0;
  DWORD exitCode = 0;
  std::atomic<int32_t> finished{0};
  std::atomic<int32_t> terminateRequested{0};
  std::atomic<int32_t> parked{0};
  std::atomic<int32_t> ended{0};  // finished or parked: the futex word the waits sleep on

  // The message queue, guarded by the window system's lock.
  std::condition_variable wake;
  MSG posted[PostedCapacity];
  int postedHead = 0;
  int postedCount = 0;
  SentMessage* sentFirst = nullptr;
  SentMessage* sentLast = nullptr;
  bool quitPosted = false;
  int quitCode = 0;
  Timer timers[TimerCapacity];
  bool pumpsDisplay = false;            // this thread runs the display backend's events
  void (*wakeDisplay)() = nullptr;      // how to wake it there (set with pumpsDisplay)
  std::atomic<int32_t> wakePending{0};  // a wake-up event is already on its way
  ThreadRecord* nextRecord = nullptr;   // under recordsLock
};

// The message queues, lock held for all of these: a sent message given its result (its
// sender woken), the messages sent to a window that goes answered with 0, a thread woken
// where it waits for messages (through its display when it pumps one), a message posted
// (false when the queue is full).
void FinishSent(SentMessage* sent, LRESULT result);
void AnswerSentMessages(ThreadRecord* owner, HWND window);
void WakeThread(ThreadRecord* thread);
bool PostToThread(ThreadRecord* thread, const MSG& msg);

// The calling thread's record, made on first use for threads CreateThread did not start.
ThreadRecord* Self();
// The record of the thread with that identifier, or null. Lock held: the record stays
// valid until it is released.
ThreadRecord* FindThreadRecord(DWORD id);
// Keeps a record for good (a thread that owns a window or runs the display). Lock held.
void KeepRecord(ThreadRecord* thread);
// How many records are listed (for the tests).
size_t ThreadRecordCount();
// Parks the calling thread for good; it holds no lock of ours when it gets here.
[[noreturn]] void ParkSelf();
// True once some thread was terminated.
bool AnyThreadTerminated();
bool AnyCreatedThreadAlive();

}  // namespace compat
