// 256 numbered timer slots on the window's timers, and the cursor auto-hide built on them.
// Threads: see the block in host/process.h.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

inline constexpr int32_t TimerSlotCount = 256;
inline constexpr UINT_PTR TimerIdBase = 1347;  // platform timer id of slot n is n + 1347

extern int32_t SlotInUse[TimerSlotCount];                // start-up only
extern std::atomic<int32_t> SlotToggle[TimerSlotCount];  // 1 when armed, flips every tick
extern std::atomic<int32_t> SlotOneShot[TimerSlotCount];
extern std::atomic<void (*)()> SlotCallback[TimerSlotCount];

extern int32_t FrameTimerSlot, IdleTimerSlot, CursorTimerSlot;
extern std::atomic<int32_t> CursorShown;  // the auto-hide logic keeps the cursor shown
extern std::atomic<int32_t> KeepCursor;   // application: do not hide the cursor again

// Milliseconds since an arbitrary moment, fractions included, for frame pacing: the time
// between two calls is their difference. From the system's high-resolution counter
// (QueryPerformanceCounter, on every Windows since XP; compat's CLOCK_MONOTONIC), held so
// that it never goes back, whatever thread or processor asks. Any thread.
double TimeMilliseconds();

int32_t ReserveTimerSlot();  // the highest free slot, or -1
void SetSlotTimer(int32_t slot, int32_t period, int32_t oneShot, void (*callback)());
void KillSlotTimer(int32_t slot);
void StartFrameTimer();
void SlotTick(UINT_PTR timerId);  // WM_TIMER of a slot
void CursorReShow();              // WM_MOUSEMOVE, after the input state took the move
void CursorTick();                // callback of the cursor slot
