// The window thread's mailbox: work that other threads hand to the window's own thread, and
// the wake-up that lets it show what they drew. The timers, the frame buffer and the window
// procedure build on it; it knows none of them (the window procedure only delivers its
// messages). Threads: see the block in host/process.h.
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<DWORD> WindowThreadId;  // the thread that created MainWindow

// Work that the platform allows only on the window's own thread (arming its timers, moving
// it): runs routine(argument) at once when called on that thread or while no window exists,
// otherwise sends it there and waits. A thread terminated while it waits never runs it.
void RunOnWindowThread(void (*routine)(void*), void* argument);
inline constexpr UINT RunOnWindowThreadMessage = WM_APP + 347;

// Present's BitBlt into the window from another thread reaches the screen only when the
// window's thread next goes idle in its message loop (under Wine, for one, drawing into a
// window collects in the window's surface until then): this wakes it with a message of
// its own, at most one at a time.
void WakeWindowThread();
inline constexpr UINT PresentedMessage = WM_APP + 348;

// The window procedure's part: handles message when it is one of the two above and says
// so; false for any other message, which is left to the caller.
bool DeliverWindowThreadMessage(UINT message, LPARAM lParam);
