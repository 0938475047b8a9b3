#include "host/window_thread.h"

#include "host/host.h"

std::atomic<DWORD> WindowThreadId{0};

namespace {
// 1 from a wake-up post until the window procedure has taken it.
std::atomic<int32_t> wakePosted{0};

struct WindowThreadCall {
  void (*routine)(void*);
  void* argument;
};
}  // namespace

void RunOnWindowThread(void (*routine)(void*), void* argument) {
  const DWORD owner = WindowThreadId.load();
  if (!MainWindow || owner == 0 || owner == GetCurrentThreadId()) {
    routine(argument);
    return;
  }
  WindowThreadCall call = {routine, argument};
  SendMessageW(MainWindow, RunOnWindowThreadMessage, 0, reinterpret_cast<LPARAM>(&call));
}

void WakeWindowThread() {
  const DWORD owner = WindowThreadId.load();
  if (!MainWindow || owner == 0 || owner == GetCurrentThreadId()) return;
  if (wakePosted.exchange(1) == 0 && !PostMessageW(MainWindow, PresentedMessage, 0, 0))
    wakePosted = 0;
}

bool DeliverWindowThreadMessage(UINT message, LPARAM lParam) {
  switch (message) {
    case RunOnWindowThreadMessage: {
      const WindowThreadCall* call = reinterpret_cast<const WindowThreadCall*>(lParam);
      call->routine(call->argument);
      return true;
    }
    case PresentedMessage:
      // Nothing to do: handling it is what lets the thread go idle and show the frame.
      wakePosted = 0;
      return true;
    default: return false;
  }
}
