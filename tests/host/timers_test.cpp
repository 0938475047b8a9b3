#include "host_fixture.h"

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

}  // namespace
