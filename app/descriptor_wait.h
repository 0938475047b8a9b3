// Descriptors the converter's workers hold only while they read a file come free in a
// moment, so a call that failed for want of one is not a failure yet: the caller tries
// again after a short pause, for about two seconds in all. The one rule for every such
// call, so a file open and a whole tile's making wait alike. The pause is a stop point: a
// close ends the process thread in it.
#pragma once
#include <windows.h>

#include "host/close_request.h"

class DescriptorWait {
 public:
  // True after a pause when the caller may try once more; false when the time is up.
  bool Again() {
    if (++waits_ > MaxWaits) return false;
    ProcessSleep(PauseMilliseconds);
    return true;
  }

 private:
  static constexpr int MaxWaits = 200;
  static constexpr DWORD PauseMilliseconds = 10;
  int waits_ = 0;
};
