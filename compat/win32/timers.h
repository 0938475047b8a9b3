// Window timers (timers.cpp), for the fetch of messages and the window class. Lock held.
#pragma once
#include "compat/win32/window_table.h"

namespace compat {

Timer* NextDueTimer(ThreadRecord* thread, Clock::time_point now, Clock::time_point* earliest);
void KillWindowTimers(Window* window);

}  // namespace compat
