// The process thread, which runs the application's ProcessFunction once, and the close
// protocol that decides what a WM_CLOSE does while it runs.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

// The host's cross-thread rules, all in one place
// -----------------------------------------------
// Two threads: the main thread (WinMain, the message loop, the window procedure, hooks,
// timer ticks, paints) and the process thread (ProcessFunction, which draws and presents).
// No locks; every shared word is an atomic of its width.
// - ProcessFinished: written by the process thread (0 when it starts working, 1 when the
//   work is over: ProcessFunction returned or RequestClose); read by WM_CLOSE. 1 means a
//   close must not stop the thread.
// - CloseAllowed: written by the main thread (1 in StartProcessThread and after a stop) and
//   by the process thread (0 when it starts working, 1 when the work is over). WM_CLOSE
//   destroys the window only while it is 1.
// - Order: the process thread clears ProcessFinished before CloseAllowed and, at its end,
//   sets CloseAllowed before ProcessFinished, so WM_CLOSE never sees "finished" together
//   with "close refused".
// - The process thread reaches the window only through SendMessageW, whose handler runs on
//   the main thread while the sender waits (a present's wake-up is posted instead, and
//   waits for nothing: WakeWindowThread, host/window_thread.h).
// - A close while the application works asks before it kills (StopProcessThread, main
//   thread): it sets CloseRequested (host/close_request.h; 0 again when the thread starts),
//   sets the stop event every stop point's wait also waits for, and posts a quit message to
//   the process thread, which ends a box it has open as it ends any modal loop. The process
//   thread, at its next stop point (Present, ProcessSleep, ProcessWait, ProcessMessageBox,
//   the runtime-error box), throws ProcessThreadStop, which only ProcessThreadMain catches:
//   the thread then returns as if its work were over, without sending the close. A stop
//   point is a call where the thread holds no lock of the framework's, so it leaves none
//   held; the unwinding runs the destructors of what the application holds on the way, on
//   both systems alike (an exception rather than ExitThread, which on Windows runs none
//   and on Linux, as pthread_exit, runs them all). Meanwhile the close serves the window
//   (ServeUntilTheThreadEnds: the thread's SendMessageW calls are answered, paints go on),
//   up to StopGraceMilliseconds. Only a thread that ends nowhere in that time is
//   terminated, wherever it is, also inside a SendMessageW; it never runs application code
//   again. A second close during the wait is refused (stopping). Either way the window is
//   destroyed once the thread is gone, and the program ends with it.
// - A fatal error on the process thread ends its work the same way: after the box it posts
//   WM_CLOSE to the window and ends itself (ShowRuntimeErrorBox); the close then finds the
//   thread gone.
// - MainWindow and WindowDC are set by the main thread before the process thread starts
//   and not written while it runs. The run-mode flags and host settings are fixed before.
// - WindowCreated, DisplayChanged, LastWParam and LastLParam: written by the window
//   procedure, read by anyone.
// - Timer slots: SetSlotTimer, KillSlotTimer and StartFrameTimer may be called on either
//   thread, but the platform arms a window's timers only on the window's own thread, so
//   their SetTimer and KillTimer (with the slot state that goes with them) run on the main
//   thread: called elsewhere, they are sent there (RunOnWindowThread, host/window_thread.h)
//   and the caller waits. Ticks, callbacks and the cursor logic run on the main thread.
//   SlotToggle, SlotOneShot, SlotCallback, CursorShown and KeepCursor are atomics; SlotInUse
//   is touched at start-up only. A screen-size change moves the window the same way
//   (SetWindowPos).
// - The frame buffer is created, released and presented by the process thread; the main
//   thread's paint handling presents it too and reads FrameBuffer.MemoryDC (atomic) to
//   know whether it exists. A paint while the process thread draws may show a partly drawn
//   frame, never memory that is gone: nothing releases the frame buffer while the window
//   can paint it, except the process thread's own SetUpFrameBuffer and RebuildFrameBuffer
//   (SetScreenSize at run time), which makes the new frame buffer and has the window sized
//   for it on the main thread (RunOnWindowThread) before the old one is released.
// - The end after a stop: a stopped application may leave threads of its own at work (a
//   worker pool), and a killed thread may have held any lock (the heap's, the C runtime's,
//   a worker pool's), so nothing may wait for them afterwards. WinMain sets EndAfterStop for
//   the program's own run; StopProcessThread then sets ProcessThreadStopped and, before it
//   asks, starts a watch thread that ends the process after CloseDeadlineMilliseconds (the
//   grace included) if the thread's end or the window's teardown got stuck. A kill also
//   sets ProcessThreadKilled and says so on standard error. WinMain, once the window is
//   gone, ends the process at once (EndProcessNow) instead of returning to the C runtime,
//   whose exit would run static destructors that wait on such threads and locks.
// - Input state: see input/input.h. ProcessInputToken is the process thread's token in the
//   input lock, written by that thread first thing; after a kill, StopProcessThread frees
//   the lock if the thread held it.
extern void (*ProcessFunction)();
extern HANDLE ProcessThread;
extern DWORD ProcessThreadId;
extern std::atomic<int32_t> ProcessFinished;
extern std::atomic<int32_t> CloseAllowed;
extern std::atomic<int32_t> ProcessInputToken;
extern std::atomic<int32_t> ProcessThreadStopped;  // a close stopped the work (1 for good)
extern std::atomic<int32_t> ProcessThreadKilled;   // and had to terminate the thread
extern std::atomic<int32_t> EndAfterStop;
extern int32_t RedrawBusy;  // main thread only
inline constexpr UINT_PTR RedrawTimerId = 347;

void StartProcessThread();
DWORD WINAPI ProcessThreadMain(LPVOID parameter);
// False for a close that comes while another one waits for the thread's end: that one is
// refused, the first one closes the window.
bool StopProcessThread();
// Ends the process with code at once: no destructor of a static, no exit handler, no wait.
[[noreturn]] void EndProcessNow(int32_t code);
void RequestClose();
void RunRedraw();
