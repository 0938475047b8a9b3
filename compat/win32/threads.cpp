// Threads, their termination, the window system's lock (Guard), the wait for a thread's
// end, Sleep, the tick count, the performance counter and the program's end. The rules for
// threads, their records and the lock are written once, in threads.h.
#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compat/win32/threads.h"
#include "mmsystem.h"
#include "win32/compat.h"

namespace compat {
namespace {

thread_local ThreadRecord* tlsSelf = nullptr;
thread_local int tlsGuardDepth = 0;
thread_local sigset_t tlsSavedMask;

std::atomic<int32_t> terminatedCount{0};
std::atomic<int32_t> createdAlive{0};
std::atomic<DWORD> nextThreadId{1};
pthread_once_t parkOnce = PTHREAD_ONCE_INIT;

int ParkSignal() { return SIGRTMIN + 4; }

// The futex calls on a record's `ended` word; both are async-signal-safe (the park handler
// wakes the waits).
int32_t* FutexWord(std::atomic<int32_t>* word) { return reinterpret_cast<int32_t*>(word); }
void FutexWait(std::atomic<int32_t>* word, const struct timespec* timeout) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, 0, timeout, nullptr, 0);
}
void FutexWakeAll(std::atomic<int32_t>* word) {
  syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Marks the calling thread's end as parked and wakes what waits for it.
void MarkParked() {
  if (!tlsSelf) return;
  tlsSelf->parked.store(1);
  tlsSelf->ended.store(1);
  FutexWakeAll(&tlsSelf->ended);
}

// Runs on a thread that TerminateThread stopped in code of its own (not in a wait of
// ours): it never returns, and with every signal blocked nothing else runs on it.
void ParkHandler(int) {
  MarkParked();
  sigset_t all;
  sigfillset(&all);
  for (;;) sigsuspend(&all);
}

void InstallParkHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = ParkHandler;
  sigfillset(&action.sa_mask);
  sigaction(ParkSignal(), &action, nullptr);
}

std::mutex recordsLock;
ThreadRecord* allRecords = nullptr;  // under recordsLock

// A listed record (one reference: the running thread's), or null without memory.
ThreadRecord* NewRecord() {
  pthread_once(&parkOnce, InstallParkHandler);
  ThreadRecord* record = new (std::nothrow) ThreadRecord;
  if (!record) return nullptr;
  record->id = nextThreadId.fetch_add(1);
  std::lock_guard<std::mutex> hold(recordsLock);
  record->nextRecord = allRecords;
  allRecords = record;
  return record;
}

void* ThreadTrampoline(void* argument) {
  ThreadRecord* self = static_cast<ThreadRecord*>(argument);
  tlsSelf = self;
  // The creator held the lock, so the park signal came in blocked: open it.
  sigset_t park;
  sigemptyset(&park);
  sigaddset(&park, ParkSignal());
  pthread_sigmask(SIG_UNBLOCK, &park, nullptr);
  const DWORD code = self->start(self->parameter);
  {
    Guard guard;
    if (self->terminateRequested.load()) guard.Unlock();  // parks: terminated at the very end
    self->exitCode = code;
    self->finished.store(1);
    createdAlive.fetch_sub(1);
    // Nobody answers messages sent to this thread's windows any more.
    while (SentMessage* sent = self->sentFirst) {
      self->sentFirst = sent->next;
      FinishSent(sent, 0);
    }
    self->sentLast = nullptr;
    self->wake.notify_all();
    self->ended.store(1);
    FutexWakeAll(&self->ended);
  }
  tlsSelf = nullptr;
  Release(self);  // the running thread's reference
  return nullptr;
}

}  // namespace

std::mutex& WindowSystemMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: a parked thread may wait on it
  return *mutex;
}

Guard::Guard() : lock_(WindowSystemMutex(), std::defer_lock) { Lock(); }

Guard::~Guard() { Unlock(); }

void Guard::Lock() {
  if (held_) return;
  if (tlsGuardDepth++ == 0) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, ParkSignal());
    pthread_sigmask(SIG_BLOCK, &block, &tlsSavedMask);
  }
  lock_.lock();
  held_ = true;
}

void Guard::Unlock() {
  if (!held_) return;
  lock_.unlock();
  held_ = false;
  if (--tlsGuardDepth == 0) {
    // A pending park signal is delivered right here, with no lock of ours held.
    pthread_sigmask(SIG_SETMASK, &tlsSavedMask, nullptr);
    if (tlsSelf && tlsSelf->terminateRequested.load()) ParkSelf();
  }
}

ThreadRecord* FindThreadRecord(DWORD id) {
  std::lock_guard<std::mutex> hold(recordsLock);
  for (ThreadRecord* record = allRecords; record; record = record->nextRecord)
    if (record->id == id) return record;
  return nullptr;
}

size_t ThreadRecordCount() {
  std::lock_guard<std::mutex> hold(recordsLock);
  size_t count = 0;
  for (ThreadRecord* record = allRecords; record; record = record->nextRecord) ++count;
  return count;
}

void KeepRecord(ThreadRecord* thread) {
  if (thread->kept) return;
  thread->kept = true;
  thread->AddReference();  // never given back
}

void ThreadRecord::Destroy() {
  {
    Guard guard;  // whoever found this record with the lock held is done with it
    std::lock_guard<std::mutex> hold(recordsLock);
    ThreadRecord** link = &allRecords;
    while (*link != this) link = &(*link)->nextRecord;
    *link = nextRecord;
  }
  delete this;
}

DWORD ThreadRecord::Wait(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    while (!ended.load()) FutexWait(&ended, nullptr);
    return WAIT_OBJECT_0;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!ended.load()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WAIT_TIMEOUT;
    const struct timespec timeout = {time_t(left.count() / 1000000000),
                                     long(left.count() % 1000000000)};
    FutexWait(&ended, &timeout);
  }
  return WAIT_OBJECT_0;
}

void FinishSent(SentMessage* sent, LRESULT result) {
  sent->result = result;
  sent->done = true;
  if (sent->sender) sent->sender->wake.notify_all();
}

void AnswerSentMessages(ThreadRecord* owner, HWND window) {
  SentMessage** link = &owner->sentFirst;
  SentMessage* last = nullptr;
  while (SentMessage* sent = *link) {
    if (sent->window == window) {
      *link = sent->next;
      FinishSent(sent, 0);
    } else {
      last = sent;
      link = &sent->next;
    }
  }
  owner->sentLast = last;
}

void WakeThread(ThreadRecord* thread) {
  thread->wake.notify_all();
  if (thread->wakeDisplay && thread != Self() && !thread->wakePending.exchange(1))
    thread->wakeDisplay();
}

bool PostToThread(ThreadRecord* thread, const MSG& msg) {
  if (thread->postedCount >= PostedCapacity) return false;
  thread->posted[(thread->postedHead + thread->postedCount) % PostedCapacity] = msg;
  ++thread->postedCount;
  WakeThread(thread);
  return true;
}

ThreadRecord* Self() {
  if (!tlsSelf) {
    ThreadRecord* record = NewRecord();
    if (!record) throw std::bad_alloc();  // as Windows raises when it has no memory
    record->thread = pthread_self();
    tlsSelf = record;
  }
  return tlsSelf;
}

void ParkSelf() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  MarkParked();
  for (;;) pause();
}

bool AnyThreadTerminated() { return terminatedCount.load() != 0; }
bool AnyCreatedThreadAlive() { return createdAlive.load() != 0; }

}  // namespace compat

using namespace compat;

namespace {
std::atomic<int32_t> failThreadCreation{0};
}

void CompatFailThreadCreation(int32_t on) { failThreadCreation.store(on ? 1 : 0); }

using HeldThread = Held<ThreadRecord>;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD, LPDWORD threadId) {
  if (!start || failThreadCreation.load()) return nullptr;
  ThreadRecord* record = NewRecord();
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->created = true;
  record->start = start;
  record->parameter = parameter;
  record->AddReference();              // the handle's
  HANDLE handle = OpenHandle(record);  // gives it back when it fails
  if (!handle) {
    Release(record);
    return nullptr;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize < 65536 ? 65536 : stackSize);
  createdAlive.fetch_add(1);
  int failed = 0;
  {
    Guard guard;  // the new thread's record is complete before anyone can look it up
    failed = pthread_create(&record->thread, &attributes, ThreadTrampoline, record);
  }
  pthread_attr_destroy(&attributes);
  if (failed) {
    createdAlive.fetch_sub(1);
    CloseHandle(handle);
    Release(record);  // the thread that never ran
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = record->id;
  return handle;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
  HeldThread thread(handle);
  if (!thread) return FALSE;
  // Raising a thread's priority needs privileges Linux programs seldom have; the value is
  // recorded, which is all the framework relies on.
  Guard guard;
  thread->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  HeldThread thread(handle);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  Guard guard;
  return thread->priority;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  HeldThread thread(handle);
  if (!thread) return FALSE;
  if (thread.get() == tlsSelf) {
    thread->exitCode = exitCode;
    thread->terminateRequested.store(1);
    terminatedCount.fetch_add(1);
    ParkSelf();
  }
  {
    Guard guard;
    if (thread->finished.load() || thread->terminateRequested.load()) return TRUE;
    thread->exitCode = exitCode;
    thread->terminateRequested.store(1);
    terminatedCount.fetch_add(1);
    if (thread->created) createdAlive.fetch_sub(1);
    thread->wake.notify_all();
    // The thread cannot have ended: it would need this lock to mark itself finished.
    pthread_kill(thread->thread, ParkSignal());
  }
  // Back only once the thread runs nothing of its own any more (its park marks the end).
  thread->Wait(INFINITE);
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  HeldThread thread(handle);
  if (!thread || !exitCode) return FALSE;
  Guard guard;
  *exitCode = thread->finished.load() || thread->terminateRequested.load() ? thread->exitCode
                                                                           : STILL_ACTIVE;
  return TRUE;
}

DWORD GetCurrentThreadId() { return Self()->id; }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  struct timespec left = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

DWORD GetTickCount() {
  return DWORD(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  count->QuadPart = LONGLONG(now.tv_sec) * 1000000000 + now.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
