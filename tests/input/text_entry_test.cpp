#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "input_fixture.h"

namespace {
TextEntryRecord& Text = TextEntry;
KeyboardRecord& Keys = InputState.KeyboardState;

void RecordLetters(bool down, bool up) {
  for (int32_t k = 'A'; k <= 'Z'; ++k) {
    Text.RecordKeyDown[k] = down ? 1 : 0;
    Text.RecordKeyUp[k] = up ? 1 : 0;
  }
}

TEST(KeyNamesTest, TwoTablesNameTheSame79Codes) {
  int32_t named = 0;
  for (int32_t k = 0; k < 256; ++k) {
    const char* down = KeyDownNames[size_t(k)];
    const char* up = KeyUpNames[size_t(k)];
    ASSERT_EQ(down == nullptr, up == nullptr) << k;
    if (!down) continue;
    ++named;
    // The key-up name is the key-down name with capitals, the first letter always.
    ASSERT_EQ(std::strlen(down), std::strlen(up)) << k;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(up[0]))) << up;
    for (size_t i = 0; down[i]; ++i) EXPECT_EQ(std::tolower(up[i]), down[i]) << up;
  }
  EXPECT_EQ(named, 79);
  // clang-format off
  const struct {
    int32_t code;
    const char* down;
    const char* up;
  } rows[] = {{0x08, "backsp", "Backsp"}, {0x22, "pagedown", "PageDown"}, {0x25, "cl", "CL"},
              {0x30, "n0", "N0"},         {0x35, "n5", "N5"},             {0x41, "a", "A"},
              {0x4B, "k", "K"},           {0x5A, "z", "Z"},               {0x6B, "plus", "Plus"},
              {0x6D, "minus", "Minus"},   {0x70, "f1", "F1"},             {0x7A, "f11", "F11"},
              {0x7B, "f12", "F12"},       {0xBB, "plus", "Plus"},         {0xBC, "lcorner", "LCorner"},
              {0xDC, "bslash", "BSlash"}, {0xDE, "quote", "Quote"}};
  // clang-format on
  for (const auto& r : rows) {
    EXPECT_STREQ(KeyDownNames[size_t(r.code)], r.down);
    EXPECT_STREQ(KeyUpNames[size_t(r.code)], r.up);
  }
  for (int32_t code : {0x14, 0x2F, 0x40, 0x60, 0x6C, 0x7C, 0xDF})
    EXPECT_EQ(KeyDownNames[size_t(code)], nullptr);
}

// Typing with recording: the text, and how often each hook ran.
struct TypingCase {
  const char* name;
  const char* script;
  int32_t enabled, filterCount;
  int64_t repeatCount;
  int32_t countResetOnKey, balance;
  const char* text;
  int32_t keyEvents, appended, queueMode;
};

const TypingCase TypingCases[] = {
    // clang-format off
    // name            script          on filt rep  crk bal text           events appended queue
    {"hi",             "Dh Uh Di Ui",  1,  0,  0,   0,  0,  "h H i I",     4, 4, 1},
    {"disabled",       "Dh Uh",        0,  0,  0,   0,  0,  "",            0, 0, 0},
    {"rejectAll",      "Dh Uh Di",     1, -1,  0,   0,  0,  "",            3, 0, 0},
    {"filterAB",       "Da Ua Db Ub Dc Uc", 1, 2, 0, 0, 0,  "a b",         6, 2, 0},
    {"repeat5",        "Da",           1,  0,  5,   0,  0,  "4 a",         1, 1, 1},
    {"repeat1",        "Da",           1,  0,  1,   0,  0,  "a",           1, 1, 1},
    {"repeatNegative", "Da",           1,  0, -7,   0,  0,  "a",           1, 1, 1},
    {"repeatHuge",     "Da",           1,  0, INT64_MAX, 0, 0, "9223372036854775806 a", 1, 1, 1},
    {"countReset",     "Da",           1,  0,  5,   1,  0,  "a",           1, 1, 1},
    {"countResetOnlyAtBalance0", "Da", 1,  0,  5,   1,  3,  "4 a",         1, 1, 1},
    {"unnamedKey",     "D20 U20 Da",   1,  0,  0,   0,  0,  "a",           3, 1, 1},
    // clang-format on
};

class Typing : public InputTest, public ::testing::WithParamInterface<TypingCase> {};

std::vector<std::pair<int32_t, int32_t>> HookCalls[2];

TEST_P(Typing, RecordsTheExpectedText) {
  const TypingCase& c = GetParam();
  HookCalls[0].clear();
  HookCalls[1].clear();
  RecordLetters(true, true);
  Text.RecordKeyDown[20] = Text.RecordKeyUp[20] = 1;
  Text.TextEnabled = c.enabled;
  Text.FilterCount = c.filterCount;
  Text.FilterNames[0] = "a";
  Text.FilterNames[1] = "b";
  Text.RepeatCount = c.repeatCount;
  Text.CountResetOnKey = c.countResetOnKey;
  Keys.KeyBalance = c.balance;
  Keys.QueueEnabled = 1;
  Text.OnKeyEvent = [](int32_t key, int32_t up) { HookCalls[0].push_back({key, up}); };
  Text.OnTextAppended = [](int32_t key, int32_t up) {
    HookCalls[1].push_back({key, up});
    EXPECT_EQ(InputState.KeyboardState.QueueMode.load(), 0);  // switched on after the hook
  };
  // One frame per event, so deferral does not hide any of them.
  std::string frames = c.script;
  for (size_t at = frames.find(' '); at != std::string::npos; at = frames.find(' ', at + 3)) {
    frames.replace(at, 1, " R ");
  }
  RunKeys(frames);
  EXPECT_EQ(CopyText(), c.text);
  EXPECT_EQ(Text.TextLength.load(), *c.text ? std::strlen(c.text) + 1 : 0u);
  EXPECT_EQ(int32_t(HookCalls[0].size()), c.keyEvents);
  EXPECT_EQ(int32_t(HookCalls[1].size()), c.appended);
  EXPECT_EQ(Keys.QueueMode.load(), c.queueMode);  // on when the last event added text
  if (c.repeatCount > 1) {
    EXPECT_EQ(Text.RepeatCount.load(), c.appended ? 0 : c.repeatCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Text, Typing, ::testing::ValuesIn(TypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tokens appended straight through AppendToken, with line wrapping.
struct WrapCase {
  const char* name;
  int32_t width, step;
  std::vector<const char*> tokens;
  const char* text;
  int32_t countdown, justWrapped;
};

const WrapCase WrapCases[] = {
    {"noWrap", 5, 0, {"abc", "de", "f"}, "abc de f", 3, 0},
    {"step1", 5, 1, {"abc", "de"}, "abc de\r\n", 5, 1},
    {"step1NextLineNoSeparator", 5, 1, {"abc", "de", "f", "gh"}, "abc de\r\nf gh", 1, 0},
    {"step1ExactlyAtTokenEnd", 3, 1, {"abc", "d"}, "abc\r\nd", 2, 0},
    {"step1LongTokenNotSplit", 3, 1, {"abcdefgh", "i"}, "abcdefgh\r\ni", 2, 0},
    {"step2HitsZero", 4, 2, {"abc", "de", "f"}, "abc\r\nde\r\nf", 2, 0},
    {"step2PassesBelowZero", 5, 2, {"abc", "de", "f"}, "abc de f", -9, 0},
    {"stepHugeNoOverflow", 5, INT32_MAX, {"abc", "d"}, "abc d", 8, 0},
    {"countdownAtMinimum", INT32_MIN, 0, {"a", "b"}, "a b", INT32_MAX, 0},
};

class Wrapping : public InputTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrapping, BreaksLinesAfterTheToken) {
  const WrapCase& c = GetParam();
  Text.TextEnabled = 1;
  Text.WrapWidth = c.width;
  Text.WrapCountdown = c.width;
  Text.WrapStep = c.step;
  for (const char* t : c.tokens) EXPECT_EQ(AppendToken(t), 1) << t;
  EXPECT_EQ(CopyText(), c.text);
  EXPECT_EQ(Text.TextLength.load(), std::strlen(c.text) + 1);
  EXPECT_EQ(Text.TextBuffer.load()[Text.TextLength.load() - 1], 0);
  EXPECT_EQ(Text.WrapCountdown.load(), c.countdown);
  EXPECT_EQ(Text.JustWrapped.load(), c.justWrapped);
}

INSTANTIATE_TEST_SUITE_P(Text, Wrapping, ::testing::ValuesIn(WrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, FilterAndCountEdges) {
  Text.TextEnabled = 1;
  Text.Separator = ',';
  EXPECT_EQ(AppendToken(nullptr), 0);
  EXPECT_EQ(Text.TextAppended.load(), 0);
  // The count passes any filter and leaves the filter and the repeat counter as they were.
  Text.FilterCount = -1;
  Text.RepeatCount = 9;
  EXPECT_EQ(AppendCount(INT64_MIN), 1);
  EXPECT_EQ(Text.TextAppended.load(), 1);
  EXPECT_EQ(Text.FilterCount.load(), -1);
  EXPECT_EQ(Text.RepeatCount.load(), 9);
  EXPECT_EQ(AppendToken("x"), 0);
  EXPECT_EQ(Text.TextAppended.load(), 0);
  // A filter longer than its table looks at the 256 names only; empty names never match.
  Text.FilterCount = 100000;
  Text.FilterNames[255] = "z";
  Text.RepeatCount = 0;
  EXPECT_EQ(FilterAccepts("y"), 0);
  EXPECT_EQ(AppendToken("z"), 1);
  EXPECT_EQ(CopyText(), "-9223372036854775808,z");
  Text.TextEnabled = 0;
  EXPECT_EQ(AppendCount(3), 0);
  EXPECT_EQ(AppendToken("z"), 0);
  EXPECT_EQ(CopyText(), "-9223372036854775808,z");
}

TEST_F(InputTest, DeferredTypingComesBackMostRecentFirst) {
  RecordLetters(true, true);
  Text.TextEnabled = 1;
  Keys.QueueEnabled = 1;
  RunKeys("Dh Uh Di Ui");
  EXPECT_EQ(CopyText(), "h");
  EXPECT_EQ(Keys.QueueCount.load(), 3);
  for (const char* text : {"h I", "h I i", "h I i H", "h I i H"}) {
    ResetInput();
    EXPECT_EQ(CopyText(), text);
  }
  EXPECT_EQ(Keys.QueueCount.load(), 0);
}

// The heap refuses to grow the text: nothing recorded is lost, nothing is written past the
// old block, and the count in front of the token is not written without its token.
TEST_F(InputTest, FailedGrowthKeepsTheText) {
  Text.TextEnabled = 1;
  std::string expected;
  while (expected.size() < 4000) {
    ASSERT_EQ(AppendToken("abcdefghij"), 1);
    expected += expected.empty() ? "abcdefghij" : " abcdefghij";
  }
  const char* before = Text.TextBuffer.load();
  GrowText = [](void* buffer, uint32_t needed, uint32_t) -> void* {
    return buffer && needed <= BufferCapacity(buffer) ? buffer : nullptr;
  };
  Text.RepeatCount = 5;
  const std::string big(200, 'q');
  EXPECT_EQ(AppendToken(big.c_str()), 0);
  EXPECT_EQ(Text.TextAppended.load(), 0);
  EXPECT_EQ(Text.TextBuffer.load(), before);
  EXPECT_EQ(Text.TextLength.load(), expected.size() + 1);
  EXPECT_EQ(Text.RepeatCount.load(), 5);
  EXPECT_EQ(CopyText(), expected);
  EXPECT_EQ(AppendToken("ok"), 1);  // still fits the current block
  GrowText = GrowBuffer;
  EXPECT_EQ(AppendToken(big.c_str()), 1);
  EXPECT_EQ(CopyText(), expected + " 4 ok " + big);  // the count came with the next token
}

// Two writers append while a reader copies. Every copy must end on a whole token and hold
// each writer's tokens in order without gaps; the final text must hold all of them.
TEST_F(InputTest, ConcurrentAppendsAndCopiesSeeWholeTokens) {
  Text.TextEnabled = 1;
  constexpr int32_t PerWriter = 6000;
  auto token = [](char writer, int32_t i) {
    // Lengths vary from token to token so a torn one cannot pass for a whole one.
    return std::string(1, writer) + std::to_string(i) + std::string(size_t(i % 7), writer);
  };
  auto writer = [&](char name) {
    for (int32_t i = 0; i < PerWriter; ++i) AppendToken(token(name, i).c_str());
  };
  auto check = [&](const std::string& text, bool complete) {
    int32_t next[2] = {0, 0};
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      const int32_t w = word[0] - 'a';
      if (w < 0 || w > 1 || word != token(word[0], next[w]))
        return ::testing::AssertionFailure() << "torn or out of order: " << word;
      ++next[w];
    }
    if (!text.empty() && text.back() == ' ')
      return ::testing::AssertionFailure() << "ends in a separator";
    if (complete && (next[0] != PerWriter || next[1] != PerWriter))
      return ::testing::AssertionFailure() << "tokens lost";
    return ::testing::AssertionSuccess();
  };
  // The writers start together, and the reader copies at least once however the machine
  // schedules the three threads (on one core the writers may well finish first).
  std::atomic<int32_t> running{2};
  std::atomic<bool> go{false};
  auto start = [&](char name) {
    while (!go.load()) std::this_thread::yield();
    writer(name);
    running.fetch_sub(1);
  };
  std::thread a(start, 'a');
  std::thread b(start, 'b');
  std::string torn;  // the first copy that failed the check, kept until the writers end
  go.store(true);
  do {
    const std::string copy = CopyText();
    if (torn.empty() && !check(copy, false)) torn = copy;
  } while (running.load() != 0);
  a.join();
  b.join();
  EXPECT_TRUE(torn.empty()) << check(torn, false).message() << "\nin a copy of " << torn.size()
                            << " bytes";
  EXPECT_TRUE(check(CopyText(), true));
  EXPECT_EQ(Text.TextLength.load(), CopyText().size() + 1);
}
}  // namespace
