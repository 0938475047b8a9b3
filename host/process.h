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
//   close must not kill the thread.
// - CloseAllowed: written by the main thread (1 in StartProcessThread and after a kill) and
//   by the process thread (0 when it starts working, 1 when the work is over). WM_CLOSE
//   destroys the window only while it is 1.
// - Order: the process thread clears ProcessFinished before CloseAllowed and, at its end,
//   sets CloseAllowed before ProcessFinished, so WM_CLOSE never sees "finished" together
//   with "close refused".
// - The process thread reaches the window only through SendMessageW, whose handler runs on
//   the main thread while the sender waits (a present's wake-up is posted instead, and
//   waits for nothing: WakeWindowThread, host/window_thread.h). A close that arrives while
//   the application works terminates the process thread wherever it is, also inside that
//   SendMessageW; it never runs application code again, and the program ends when the
//   window is gone.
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
// - The end after a kill: a killed thread may have held any lock (the heap's, the C
//   runtime's, a worker pool's), so nothing may wait for one afterwards. WinMain sets
//   EndAfterKill for the program's own run; StopProcessThread then sets ProcessThreadKilled
//   and, just before the kill, starts a watch thread that ends the process after
//   CloseDeadlineMilliseconds if the window's teardown itself got stuck. WinMain, once the
//   window is gone, ends the process at once (EndProcessNow) instead of returning to the C
//   runtime, whose exit would run static destructors that wait on such locks.
// - Input state: see input/input.h. ProcessInputToken is the process thread's token in the
//   input lock, written by that thread first thing; after a kill, StopProcessThread frees
//   the lock if the thread held it.
extern void (*ProcessFunction)();
extern HANDLE ProcessThread;
extern DWORD ProcessThreadId;
extern std::atomic<int32_t> ProcessFinished;
extern std::atomic<int32_t> CloseAllowed;
extern std::atomic<int32_t> ProcessInputToken;
extern std::atomic<int32_t> ProcessThreadKilled;
extern std::atomic<int32_t> EndAfterKill;
extern int32_t RedrawBusy;  // main thread only
inline constexpr UINT_PTR RedrawTimerId = 347;

void StartProcessThread();
DWORD WINAPI ProcessThreadMain(LPVOID parameter);
void StopProcessThread();
// Ends the process with code at once: no destructor of a static, no exit handler, no wait.
[[noreturn]] void EndProcessNow(int32_t code);
void RequestClose();
void RunRedraw();
