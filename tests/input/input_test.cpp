#include <memory>
#include <thread>

#include "input_fixture.h"
#include "input/input_lock.h"

namespace {
KeyboardRecord& Keys = InputState.KeyboardState;
MouseRecord& Mouse = InputState.MouseState;

// The exact size, 1300 words or 5200 bytes, rules out padding, which is what lets the loop below
// walk the whole record as an array of words.
TEST(InputRecordTest, StartsZeroExceptClearModifiersAndIsOnlyWords) {
  // 11 mouse words, then the keyboard: LastKey, two key arrays, four words, one key array,
  // three words, the queue of pairs and its count.
  EXPECT_EQ(sizeof(InputRecord), (11 + 1 + 2 * 256 + 4 + 256 + 3 + 2 * 256 + 1) * 4u);
  auto fresh = std::make_unique<InputRecord>();
  const auto* words = reinterpret_cast<const std::atomic<int32_t>*>(fresh.get());
  const auto* clearModifiers = &fresh->KeyboardState.ClearModifiers;
  for (size_t i = 0; i < sizeof(InputRecord) / 4; ++i) {
    EXPECT_EQ(words[i].load(), &words[i] == clearModifiers ? 1 : 0) << "word " << i;
  }
}

// Key 16 comes out released and ClearModifiers off, so a press after that survives both resets.
// The wrap countdown is loaded from the width set beforehand, 12 here and not the fixture's 80.
TEST_F(InputTest, StartUpStepKeepsModifiersHeldFromThenOn) {
  Keys.ClearModifiers = 1;
  Keys.KeyHeld[16] = 1;
  TextEntry.WrapWidth = 12;
  InitialiseInput();
  EXPECT_EQ(Keys.KeyHeld[16].load(), 0);
  EXPECT_EQ(Keys.ClearModifiers.load(), 0);
  EXPECT_EQ(TextEntry.WrapCountdown.load(), 12);
  RunKeys("D16 R R");
  EXPECT_EQ(Keys.KeyHeld[16].load(), 1);
}

struct KeyCase {
  const char* name;
  const char* script;
  int32_t key;  // the key whose flags are checked
  int32_t held, released, anyUp, anyDown, anyEvent, lastKey, balance;
};

// A press subtracts its weight from KeyBalance and a release adds it, but a press of a key already
// held is ignored: Da:5 three times gives -5, while a reset between two presses lets the second
// count and gives -10. The low byte of a code decides, so 321 means 65 and 256 means the ignored
// code 0. A blocked key ignores events of weight 0 but not a press of weight 3.
const KeyCase KeyCases[] = {
    // clang-format off
    // name                     script                       key held rel up down ev last bal
    {"code0And256Ignored",      "D0 D256:4 U512:4",           0,   0,  0,  0,  0,  0,  0,  0},
    {"firstDown",               "Da",                         65,  1,  0,  0,  1,  1,  65, 0},
    {"repeatDownIgnored",       "Da:5 Da:5 Da:5",             65,  1,  0,  0,  1,  1,  65, -5},
    {"repeatAfterResetCounts",  "Da:5 R Da:5",                65,  1,  0,  0,  1,  1,  65, -10},
    {"resetClearsOrdinaryHeld", "Da R",                       65,  0,  0,  0,  1,  0,  65, 0},
    {"shiftHeldAcrossResets",   "D16 R R R",                  16,  1,  0,  0,  1,  0,  16, 0},
    {"ctrlAltPauseToo",         "D17 D18 D19 R",              19,  1,  0,  0,  1,  0,  19, 0},
    {"shiftReleased",           "D16 R U16",                  16,  0,  1,  1,  1,  1,  16, 0},
    {"clearModifiersOn",        "C D16 R",                    16,  0,  0,  0,  1,  0,  16, 0},
    {"clearModifiersBeatsBlock","C B16 D16:1 R",              16,  0,  0,  0,  1,  0,  16, -1},
    {"upWithoutDown",           "Ub",                         66,  0,  1,  1,  0,  1,  66, 0},
    {"upWeightAdds",            "Ub:7",                       66,  0,  1,  1,  0,  1,  66, 7},
    {"anyKeyWaitAfterReset",    "Da R Ua",                    65,  0,  1,  1,  1,  1,  65, 0},
    {"resetClearsUpButNotDown", "Da Ua R",                    65,  0,  0,  0,  1,  0,  65, 0},
    {"blockedIgnoresWindow",    "B70 D70 U70",                70,  0,  0,  0,  0,  0,  0,  0},
    {"blockedPassesWeight",     "B70 D70:3",                  70,  1,  0,  0,  1,  1,  70, -3},
    {"blockedKeepsHeld",        "B70 D70:3 R R U70",          70,  1,  0,  0,  1,  0,  70, -3},
    {"lowBitsOnly",             "D321",                       65,  1,  0,  0,  1,  1,  65, 0},
    // clang-format on
};

class KeyScript : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyScript, LeavesTheExpectedState) {
  const KeyCase& c = GetParam();
  RunKeys(c.script);
  EXPECT_EQ(Keys.KeyHeld[c.key].load(), c.held);
  EXPECT_EQ(Keys.KeyReleased[c.key].load(), c.released);
  EXPECT_EQ(Keys.AnyKeyUp.load(), c.anyUp);
  EXPECT_EQ(Keys.AnyKeyDown.load(), c.anyDown);
  EXPECT_EQ(Keys.AnyKeyEvent.load(), c.anyEvent);
  EXPECT_EQ(Keys.LastKey.load(), c.lastKey);
  EXPECT_EQ(Keys.KeyBalance.load(), c.balance);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyScript, ::testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The live state answers "is it down now" wherever KeyHeld answers "went down since the
// last reset": each case runs its script, then reads the key after every further reset.
struct LiveCase {
  const char* name;
  const char* script;
  int32_t key;
  int32_t down;  // KeyIsDown after the script and after each of three more resets
  int32_t heldAfterResets;
};

const LiveCase LiveCases[] = {
    // clang-format off
    // name                    script                 key down held
    {"holdAcrossResets",       "Da R R",              65,  1,   0},
    {"releaseReadsUp",         "Da R R Ua",           65,  0,   0},
    {"repeatChangesNothing",   "Da R Da R Da",        65,  1,   0},
    {"upWithoutDown",          "Ub",                  66,  0,   0},
    {"otherKeyLeavesIt",       "Da Db Ub R",          65,  1,   0},
    {"shiftBothWays",          "D16 R",               16,  1,   1},
    {"blockedStillLive",       "B70 D70 R",           70,  1,   0},
    {"weightedEvents",         "Dc:3 R Uc:3 Dc:2",    67,  1,   0},
    {"lowBitsOnly",            "D321 R",              65,  1,   0},
    // clang-format on
};

class LiveKeyScript : public InputTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveKeyScript, ReadsTheKeyAsItIsNowAtEveryFrame) {
  const LiveCase& c = GetParam();
  RunKeys(c.script);
  for (int frame = 0; frame < 4; ++frame) {
    EXPECT_EQ(KeyIsDown(c.key), c.down) << "frame " << frame;
    ResetInput();
  }
  EXPECT_EQ(Keys.KeyHeld[c.key].load(), c.heldAfterResets);  // the polled flag is untouched
}

INSTANTIATE_TEST_SUITE_P(Keys, LiveKeyScript, ::testing::ValuesIn(LiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Deferred events are live when they happen, not when a reset replays them, and a replay
// never moves the live state back.
TEST_F(InputTest, LiveStateFollowsEventsAsTheyComeNotTheirReplay) {
  Keys.QueueEnabled = 1;
  Keys.QueueMode = 1;
  RunKeys("Da Ua Db");
  EXPECT_EQ(KeyIsDown(65), 0);
  EXPECT_EQ(KeyIsDown(66), 1);
  ASSERT_EQ(Keys.QueueCount.load(), 3);
  RunKeys("Ub");  // still deferred: the queue's own replays must not set it down again
  for (int frame = 0; frame < 5; ++frame) {
    ResetInput();
    EXPECT_EQ(KeyIsDown(65), 0) << frame;
    EXPECT_EQ(KeyIsDown(66), 0) << frame;
  }
  EXPECT_EQ(Keys.QueueCount.load(), 0);
  EXPECT_EQ(KeyIsDown(0), 0);
  EXPECT_EQ(KeyIsDown(-1), 0);  // out of range: never down, never a stray read
  EXPECT_EQ(KeyIsDown(KeyCount), 0);
}

TEST_F(InputTest, MouseDeltasAndResetOfTheFrameFields) {
  struct Move {
    int32_t x, y, dx, dy, moved;
  };
  // Deltas are old position minus new, starting from 0,0: x going from 10 to 13 gives -3.
  // Coordinates keep their low 16 bits, so 65536 + 4 arrives as 4 and the delta is 65535 - 4.
  const Move moves[] = {{10, 20, -10, -20, 1},
                        {13, 18, -3, 2, 1},
                        {13, 18, 0, 0, 0},
                        {65535, 0, 13 - 65535, 18, 1},
                        {65536 + 4, 2, 65535 - 4, -2, 1}};
  for (const Move& m : moves) {
    MouseMoved(m.x, m.y);
    EXPECT_EQ(Mouse.MouseX.load(), m.x & 0xFFFF);
    EXPECT_EQ(Mouse.DeltaX.load(), m.dx) << m.x;
    EXPECT_EQ(Mouse.DeltaY.load(), m.dy) << m.x;
    EXPECT_EQ(Mouse.Moved.load(), m.moved) << m.x;
  }
  for (auto* f : {&Mouse.ButtonWentDown, &Mouse.ButtonWentUp, &Mouse.LeftButton,
                  &Mouse.MiddleButton, &Mouse.RightButton})
    f->store(1);
  Mouse.Wheel = int32_t(0xFF880000u);
  ResetInput();
  for (auto* f : {&Mouse.ButtonWentDown, &Mouse.ButtonWentUp, &Mouse.Moved, &Mouse.LeftButton,
                  &Mouse.MiddleButton, &Mouse.RightButton, &Mouse.Wheel})
    EXPECT_EQ(f->load(), 0);
  // A reset leaves position and deltas as the last move set them.
  EXPECT_EQ(Mouse.MouseX.load(), 4);
  EXPECT_EQ(Mouse.DeltaY.load(), -2);
}

TEST_F(InputTest, QueueReplaysOneEventPerResetMostRecentFirst) {
  Keys.QueueEnabled = 1;
  Keys.QueueMode = 1;
  RunKeys("Da Ua Db");
  ASSERT_EQ(Keys.QueueCount.load(), 3);
  EXPECT_EQ(Keys.AnyKeyEvent.load(), 0);  // deferred, not applied
  // Last in, first out: Db comes back first, then Ua, then Da, so the release of A shows a frame
  // before its press. Each reset also clears what the previous event set, which is why B is held
  // in the first frame only.
  const struct {
    int32_t lastKey, heldA, releasedA, heldB;
  } frames[] = {{66, 0, 0, 1}, {65, 0, 1, 0}, {65, 1, 0, 0}};
  for (const auto& f : frames) {
    ResetInput();
    EXPECT_EQ(Keys.LastKey.load(), f.lastKey);
    EXPECT_EQ(Keys.KeyHeld[65].load(), f.heldA);
    EXPECT_EQ(Keys.KeyReleased[65].load(), f.releasedA);
    EXPECT_EQ(Keys.KeyHeld[66].load(), f.heldB);
  }
  EXPECT_EQ(Keys.QueueCount.load(), 0);
  ResetInput();
  EXPECT_EQ(Keys.AnyKeyEvent.load(), 0);
}

TEST_F(InputTest, QueueDisabledDropsAtTheNextReset) {
  Keys.QueueEnabled = 1;
  Keys.QueueMode = 1;
  RunKeys("Da Db");
  Keys.QueueEnabled = 0;
  RunKeys("Dc");  // not deferred any more: dropped
  // Still 2: with QueueMode on and QueueEnabled off the new press is neither queued nor applied,
  // and the old entries stay until the reset discards them.
  EXPECT_EQ(Keys.QueueCount.load(), 2);
  ResetInput();
  EXPECT_EQ(Keys.QueueCount.load(), 0);
  EXPECT_EQ(Keys.AnyKeyEvent.load(), 0);
  RunKeys("Dc");  // QueueMode was cleared: applies at once
  EXPECT_EQ(Keys.KeyHeld[67].load(), 1);
}

TEST_F(InputTest, FullQueueDropsFurtherEventsAndDrainsCleanly) {
  Keys.QueueEnabled = 1;
  Keys.QueueMode = 1;
  for (int32_t i = 0; i < KeyQueueSize + 50; ++i) KeyUp(1 + i % 255, 0);
  EXPECT_EQ(Keys.QueueCount.load(), KeyQueueSize);
  QueueKey(9, 1);
  EXPECT_EQ(Keys.QueueCount.load(), KeyQueueSize);
  // The newest stored event comes out first, so the index runs down. Starting at KeyQueueSize - 1
  // shows that the 50 late events were dropped and overwrote nothing.
  for (int32_t i = KeyQueueSize - 1; i >= 0; --i) {
    ResetInput();
    ASSERT_EQ(Keys.LastKey.load(), 1 + i % 255) << i;
  }
  EXPECT_EQ(Keys.QueueCount.load(), 0);
  ResetInput();
  EXPECT_EQ(Keys.AnyKeyEvent.load(), 0);
}

TEST_F(InputTest, KeyHeldDropsADeferredRepeat) {
  Keys.QueueEnabled = 1;
  RunKeys("Da");
  // The first press was applied at once and left the key held, so both repeats are turned away
  // instead of queued.
  Keys.QueueMode = 1;
  RunKeys("Da Da");
  EXPECT_EQ(Keys.QueueCount.load(), 0);
}

// One thread defers events while another resets: every deferred event comes back exactly
// once, however the pushes and pops interleave.
TEST_F(InputTest, ConcurrentQueueAndResetLoseAndRepeatNothing) {
  // The hook below is a lambda without captures, so the counter it adds to has to be static.
  static std::atomic<int32_t> replayed;
  replayed = 0;
  TextEntry.TextEnabled = 1;
  TextEntry.OnKeyEvent = [](int32_t, int32_t) { replayed.fetch_add(1); };
  Keys.QueueEnabled = 1;
  constexpr int32_t Events = 20000;
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    for (int32_t i = 0; i < Events; ++i) {
      while (Keys.QueueCount.load() >= KeyQueueSize - 1) std::this_thread::yield();
      QueueKey(1 + i % 200, 1);
    }
    // Set after the last push, and the loop below reads it before QueueCount, so a count of 0 seen
    // after it means nothing more can arrive.
    done = true;
  });
  // Resets come once a frame in a program; yielding between them keeps the test quick
  // also when both threads share one core (a tight loop would hold the lock whenever the
  // scheduler switches and starve the pusher).
  while (!done.load() || Keys.QueueCount.load() != 0) {
    ResetInput();
    std::this_thread::yield();
  }
  pusher.join();
  EXPECT_EQ(replayed.load(), Events);
}
// A thread stopped for good inside a locked section leaves the lock word holding its token;
// only that token frees it, and the state is usable again afterwards.
TEST_F(InputTest, ALockLeftByAStoppedThreadIsFreedByItsTokenOnly) {
  int32_t stopped = 0;
  std::thread([&] { stopped = InputThreadToken(); }).join();
  ASSERT_NE(stopped, 0);
  ASSERT_NE(stopped, InputThreadToken());
  InputLockWord.store(stopped);  // as the thread left it
  EXPECT_EQ(ReleaseInputLockOf(InputThreadToken()), 0);
  // 0 is the value of a free lock, so it is no thread's token and frees nothing.
  EXPECT_EQ(ReleaseInputLockOf(0), 0);
  EXPECT_EQ(InputLockWord.load(), stopped);
  EXPECT_EQ(ReleaseInputLockOf(stopped), 1);
  EXPECT_EQ(InputLockWord.load(), 0);
  KeyDown(0x41, 0);
  EXPECT_EQ(InputState.KeyboardState.LastKey.load(), 0x41);
}

}  // namespace
