#include "host_fixture.h"

#include <thread>

namespace {

std::vector<int32_t> toggles;
int calls = 0;

class TimersTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    toggles.clear();
    calls = 0;
    CreateMainWindow();
  }
};

TEST_F(TimersTest, StartUpReservesTheTopThreeSlots) {
  EXPECT_EQ(FrameTimerSlot, 255);
  EXPECT_EQ(IdleTimerSlot, 254);
  EXPECT_EQ(CursorTimerSlot, 253);
  EXPECT_EQ(ReserveTimerSlot(), 252);
  SlotInUse[252] = 0;
}

TEST_F(TimersTest, AOneShotSlotCallsBackOnceAndReadsZero) {
  SetSlotTimer(10, 10, 1, [] { ++calls; });
  EXPECT_EQ(SlotToggle[10].load(), 1);
  Pump([] { return calls > 0; });
  SetSlotTimer(11, 60, 1, [] { ++calls; });  // a later tick to wait for
  Pump([] { return calls > 1; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(SlotToggle[10].load(), 0);
}

TEST_F(TimersTest, ARepeatingSlotFlipsOnEveryTick) {
  SetSlotTimer(12, 10, 0, [] { toggles.push_back(SlotToggle[12]); });
  Pump([] { return toggles.size() >= 4; });
  KillSlotTimer(12);
  EXPECT_EQ(toggles, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(SlotToggle[12].load(), 0);
  // Armed again without a callback: the old one still runs.
  SetSlotTimer(12, 10, 1, nullptr);
  Pump([] { return toggles.size() >= 5; });
  EXPECT_EQ(toggles.back(), 0);
}

TEST_F(TimersTest, KillingAnIdleSlotOnlyClearsItsToggle) {
  SlotToggle[20] = 1;
  KillSlotTimer(20);
  EXPECT_EQ(SlotToggle[20].load(), 0);
  KillSlotTimer(999);  // outside the table: ignored
  SetSlotTimer(-1, 10, 0, [] { ++calls; });
  SlotTick(TimerIdBase + 300);
  EXPECT_EQ(calls, 0);
}

TEST_F(TimersTest, TheFrameTimerFollowsTheFrameStartHook) {
  RenderHooks.FrameStart = [] { ++calls; };
  SlotCallback[FrameTimerSlot] = [] { toggles.push_back(SlotToggle[FrameTimerSlot]); };
  FramePeriod = 10;
  StartFrameTimer();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SlotToggle[FrameTimerSlot].load(), 1);
  Pump([] { return !toggles.empty(); });
  EXPECT_EQ(toggles, std::vector<int32_t>{0});  // one-shot: killed at its first tick
  RenderHooks.FrameStart = nullptr;
  StartFrameTimer();  // no hook: nothing
  EXPECT_EQ(calls, 1);
  SlotCallback[FrameTimerSlot] = nullptr;
  FramePeriod = 1000;
}

// The auto-hide state table, driven by mouse messages and ticks of the cursor slot.
TEST_F(TimersTest, CursorAutoHide) {
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
  CursorVisible = 0;
  CursorHideDelay = 5000;  // ticks come from the test, not from the clock
  const int hidden = CompatCursorCounter();
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));  // no change of position
  EXPECT_EQ(CursorShown.load(), 0);
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // Hidden -> Shown
  EXPECT_EQ(CursorShown.load(), 1);
  EXPECT_EQ(CompatCursorCounter(), hidden + 1);
  EXPECT_EQ(SlotToggle[CursorTimerSlot].load(), 1);
  EXPECT_EQ(SlotOneShot[CursorTimerSlot].load(), 1);
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9));  // Shown stays, no second show
  EXPECT_EQ(CompatCursorCounter(), hidden + 1);
  SlotTick(TimerIdBase + CursorTimerSlot);  // Moved 1: armed again, still shown
  EXPECT_EQ(CursorShown.load(), 1);
  EXPECT_EQ(SlotToggle[CursorTimerSlot].load(), 1);
  ResetInput();
  KeepCursor = 1;
  SlotTick(TimerIdBase + CursorTimerSlot);  // KeepCursor: still shown
  EXPECT_EQ(CompatCursorCounter(), hidden + 1);
  KeepCursor = 0;
  SlotTick(TimerIdBase + CursorTimerSlot);  // quiet: hidden again
  EXPECT_EQ(CursorShown.load(), 0);
  EXPECT_EQ(CompatCursorCounter(), hidden);
  EXPECT_EQ(SlotToggle[CursorTimerSlot].load(), 0);

  CursorHideDelay = 0;  // never shown, however the mouse moves
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
  EXPECT_EQ(CursorShown.load(), 0);
  CursorHideDelay = 5000;
  CursorVisible = 1;  // the cursor was never hidden: none of this runs
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
  EXPECT_EQ(CursorShown.load(), 0);
  EXPECT_EQ(CompatCursorCounter(), hidden);
  KillSlotTimer(CursorTimerSlot);
}

// The platform arms a window's timers only on the thread that owns the window; the slots
// hand the arming over to that thread, so a process thread's timers tick all the same.
TEST_F(TimersTest, OnlyTheWindowsThreadArmsItsTimers) {
  static UINT_PTR foreign;
  std::thread([] { foreign = SetTimer(MainWindow, 7000, 10, nullptr); }).join();
  EXPECT_EQ(foreign, UINT_PTR(0));
  std::thread([] { foreign = KillTimer(MainWindow, 7000); }).join();
  EXPECT_EQ(foreign, UINT_PTR(0));
}

TEST_F(TimersTest, SlotsArmedFromAnotherThreadTick) {
  static std::atomic<int32_t> armed;
  armed = 0;
  std::thread other([] {
    SetSlotTimer(30, 10, 1, [] { ++calls; });
    RenderHooks.FrameStart = [] { toggles.push_back(-1); };
    SlotCallback[FrameTimerSlot] = [] { ++calls; };
    FramePeriod = 10;
    StartFrameTimer();
    armed = 1;
  });
  Pump([] { return armed.load() != 0 && calls >= 2; });
  other.join();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(SlotToggle[30].load(), 0);
  EXPECT_EQ(SlotToggle[FrameTimerSlot].load(), 0);
  // A repeating slot killed from the other thread stops ticking.
  SetSlotTimer(31, 10, 0, [] { ++calls; });
  Pump([] { return calls >= 3; });
  armed = 0;
  std::thread killer([] {
    KillSlotTimer(31);
    armed = 1;
  });
  Pump([] { return armed.load() != 0; });
  killer.join();
  const int after = calls;
  SetSlotTimer(32, 60, 1, [] { toggles.push_back(1); });
  Pump([] { return toggles.size() >= 2; });
  EXPECT_EQ(calls, after);
  RenderHooks.FrameStart = nullptr;
  SlotCallback[FrameTimerSlot] = nullptr;
  FramePeriod = 1000;
}

// The time source never goes back, whichever thread asks, counts fractions of a
// millisecond, and moves on by at least the time slept.
TEST(TimeMilliseconds, NeverGoesBackAndAdvancesOverASleep) {
  static std::atomic<int32_t> backwards;
  backwards = 0;
  const auto watch = [] {
    double last = TimeMilliseconds();
    for (int i = 0; i < 200000; ++i) {
      const double now = TimeMilliseconds();
      if (now < last) ++backwards;
      last = now;
    }
  };
  std::thread other(watch);
  watch();
  other.join();
  EXPECT_EQ(backwards.load(), 0);

  // Within the same whole millisecond a coarse clock (a tick count) gives one value; this
  // one gives many.
  std::vector<double> seen;
  const double start = TimeMilliseconds();
  while (TimeMilliseconds() - start < 2.0) {
    const double now = TimeMilliseconds();
    if (seen.empty() || now != seen.back()) seen.push_back(now);
  }
  EXPECT_GT(seen.size(), 20u);

  const double before = TimeMilliseconds();
  Sleep(30);
  EXPECT_GE(TimeMilliseconds() - before, 30.0 - 0.001);
}

}  // namespace
