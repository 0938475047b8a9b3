#include "host/close_request.h"

#include "host/host.h"

std::atomic<int32_t> CloseRequested{0};

namespace {
// Set by the process thread for itself; every other thread leaves the stop points inert.
thread_local bool onProcessThread = false;
// Manual-reset, set with the request: what every stop point's wait also waits for. Made
// once (the first StartProcessThread) and never closed, so a late set always finds it; null
// when the system gave no event, and then the waits look at the request in short slices.
std::atomic<HANDLE> stopEvent{nullptr};
constexpr DWORD SliceMilliseconds = 10;

[[noreturn]] void Stop() { throw ProcessThreadStop{}; }

// The wait under every stop point: for event (null: for nothing) until milliseconds have
// passed or the request comes, whichever is first; returns on the request too.
DWORD WaitOrRequest(HANDLE event, DWORD milliseconds) {
  if (CloseRequested.load()) return WAIT_TIMEOUT;
  DWORD result = WAIT_TIMEOUT;
  if (HANDLE stop = stopEvent.load()) {
    if (event) {
      HANDLE both[2] = {event, stop};
      result = WaitForMultipleObjects(2, both, FALSE, milliseconds);
    } else {
      WaitForSingleObject(stop, milliseconds);
    }
  } else {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD gone = GetTickCount() - start;
      if (milliseconds != INFINITE && gone >= milliseconds) break;
      DWORD slice = SliceMilliseconds;
      if (milliseconds != INFINITE && milliseconds - gone < slice) slice = milliseconds - gone;
      if (event) {
        result = WaitForSingleObject(event, slice);
        if (result != WAIT_TIMEOUT) break;
      } else {
        Sleep(slice);
      }
      if (CloseRequested.load()) break;
    }
  }
  return result;
}

DWORD WaitOrStop(HANDLE event, DWORD milliseconds) {
  if (CloseRequested.load()) Stop();
  const DWORD result = WaitOrRequest(event, milliseconds);
  if (CloseRequested.load()) Stop();
  return result;
}
}  // namespace

void EnterProcessThread() {
  onProcessThread = true;
  // A thread's message queue exists once it has called for a message: made here, so the
  // quit message that ends a box (RequestProcessStop) has a queue to go to even before the
  // first box.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

bool OnProcessThread() { return onProcessThread; }

void ClearCloseRequest() {
  CloseRequested = 0;
  if (HANDLE stop = stopEvent.load())
    ResetEvent(stop);
  else
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void RequestProcessStop(DWORD processThreadId) {
  CloseRequested = 1;
  if (HANDLE stop = stopEvent.load()) SetEvent(stop);
  if (processThreadId != 0) PostThreadMessageW(processThreadId, WM_QUIT, 0, 0);
}

void EndProcessThread() { Stop(); }

void ProcessStopPoint() {
  if (onProcessThread && CloseRequested.load()) Stop();
}

void ProcessSleep(DWORD milliseconds) {
  if (!onProcessThread) {
    Sleep(milliseconds);
    return;
  }
  WaitOrStop(nullptr, milliseconds);
}

DWORD ProcessWait(HANDLE event, DWORD milliseconds) {
  if (!onProcessThread) {
    if (event) return WaitForSingleObject(event, milliseconds);
    Sleep(milliseconds);
    return WAIT_TIMEOUT;
  }
  return WaitOrStop(event, milliseconds);
}

StopPointWaiter::StopPointWaiter() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
StopPointWaiter::~StopPointWaiter() {
  if (event_) CloseHandle(event_);
}
// The close ends the sleep without a throw: the condition takes the waiter off its queue
// and locks the mutex again, and only then does Resumed end the thread. Without an event
// the sleep ends after a slice, and the caller's loop looks again.
void StopPointWaiter::Sleep() {
  const DWORD milliseconds = event_ ? INFINITE : SliceMilliseconds;
  if (onProcessThread)
    WaitOrRequest(event_, milliseconds);
  else if (event_)
    WaitForSingleObject(event_, INFINITE);
  else
    ::Sleep(milliseconds);
}
void StopPointWaiter::Wake() {
  if (event_) SetEvent(event_);
}
void StopPointWaiter::Resumed() { ProcessStopPoint(); }

int ProcessMessageBox(const wchar_t* text, const wchar_t* caption, UINT type) {
  ProcessStopPoint();
  const int answer = MessageBoxW(MainWindow, text, caption, type);
  ProcessStopPoint();
  return answer;
}
