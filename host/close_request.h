// The close request and the stop points: how a close that comes while the application works
// ends the process thread at its next framework call instead of wherever it happens to be.
// Threads: see the block in host/process.h.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "sync/sync.h"

// 1 once a close came while ProcessFunction works: the process thread is asked to end.
// 0 when the thread starts. A program reads it to finish what it is saving (a file it
// writes, a setting) before its next framework call, which then ends the thread; it is
// never written outside the host.
extern std::atomic<int32_t> CloseRequested;

// The stop points. Called on the process thread, each first ends the thread when a close
// has been requested, and ends it the moment a request comes while it waits; on any other
// thread they are the plain calls. The framework's own calls that are stop points besides
// these: Present, the runtime-error box (ReportRuntimeError) and the condition waits of a
// StopPointWaiter (the converter's pipeline, below).
//
// Sleep for milliseconds (INFINITE: until the close).
void ProcessSleep(DWORD milliseconds);
// WaitForSingleObject on an event of the caller's (null: only the time), waking on the
// request as well; WaitForSingleObject's results otherwise.
DWORD ProcessWait(HANDLE event, DWORD milliseconds);
// MessageBoxW owned by the window; the box is closed when the request comes.
int ProcessMessageBox(const wchar_t* text, const wchar_t* caption, UINT type);
// Ends the process thread here when a close has been requested; nothing otherwise.
void ProcessStopPoint();
// A waiter of a Sync::Condition that makes its Wait a stop point: on the process thread a
// close ends the sleep and the Wait then throws with the condition's mutex held again and
// the waiter off the queue, so a Sync::Hold guards the wait and the waiter may be a local
// of the unwinding function; on any other thread the plain wait. Ready() is false when the
// system gave no event: its sleeps then end every few milliseconds, and the caller's loop
// looks again.
class StopPointWaiter final : public Sync::Waiter {
 public:
  StopPointWaiter();
  ~StopPointWaiter() override;
  bool Ready() const { return event_ != nullptr; }

 private:
  void Sleep() override;
  void Wake() override;
  void Resumed() override;

  HANDLE event_;
};

// --- the host's own part ---------------------------------------------------------------
// What a stop point throws to end the process thread: caught in ProcessThreadMain only.
struct ProcessThreadStop {};
// The process thread's first call: from now on the stop points of this thread are live.
void EnterProcessThread();
bool OnProcessThread();
// StartProcessThread: no request (again), and the event the stop points wake on.
void ClearCloseRequest();
// The main thread's request: the flag, then every wake (the stop points' event, and a quit
// message that ends a box the process thread has open, as it ends any modal loop).
void RequestProcessStop(DWORD processThreadId);
// The process thread's own end of its work at a stop point, for a fatal error: throws.
[[noreturn]] void EndProcessThread();
