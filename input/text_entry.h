// The typed-text record: selected key events written as short named tokens into one growing
// narrow text ("a" when the key goes down, "A" when it goes up), separated by a byte, with an
// optional filter, a count written in front of the next token and CR LF line breaks.
// Recording runs inside KeyDown/KeyUp; it is off until the application sets TextEnabled.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

using KeyEventHook = void (*)(int32_t key, int32_t up);

// Threads: tokens are appended on the main thread (window key events), on the process thread
// (events replayed by ResetInput, and the application's own AppendToken/AppendCount calls).
// Each append runs under the input lock (see input/input.h), so appends never interleave.
// TextBuffer moves when it grows and the old block is freed: another thread must not follow
// TextBuffer itself but read the text with CopyText, which copies it under the same lock, so
// it always ends on a whole token. TextLength alone may be polled freely to see the text grow.
struct TextEntryRecord {
  std::atomic<int32_t> TextEnabled{0};     // nothing is recorded while 0
  std::atomic<char*> TextBuffer{nullptr};  // GrowBuffer block, null until the first token
  std::atomic<uint32_t> TextLength{0};     // bytes used, terminating zero included; 0 if empty
  std::atomic<char> Separator{' '};        // written between tokens
  std::atomic<int32_t> FilterCount{0};     // < 0 rejects all, 0 accepts all, n: FilterNames[0..n)
  std::atomic<const char*> FilterNames[256]{};
  std::atomic<int64_t> RepeatCount{0};  // > 1: RepeatCount - 1 is written before the next token
  std::atomic<int32_t> CountResetOnKey{
      0};                                  // a recorded key clears RepeatCount when KeyBalance is 0
  std::atomic<int32_t> WrapWidth{80};      // characters per line
  std::atomic<int32_t> WrapStep{0};        // taken off WrapCountdown per token byte; 0: no breaks
  std::atomic<int32_t> WrapCountdown{80};  // reset to WrapWidth after every line break
  std::atomic<int32_t> JustWrapped{0};     // the last token ended with a line break
  std::atomic<int32_t> TextAppended{0};    // the last AppendToken call added its token
  std::atomic<int32_t> RecordKeyDown[256]{};          // per key code: record key-downs
  std::atomic<int32_t> RecordKeyUp[256]{};            // per key code: record key-ups
  std::atomic<KeyEventHook> OnKeyEvent{nullptr};      // every applied key event while enabled
  std::atomic<KeyEventHook> OnTextAppended{nullptr};  // after a key event added its token
};

extern TextEntryRecord TextEntry;

// Key names by virtual-key code; null for the codes that are never recorded.
extern const std::array<const char*, 256> KeyDownNames;
extern const std::array<const char*, 256> KeyUpNames;

// Returns 1 when token was added, else 0 (recording off, filtered out, null token, or the
// heap could not grow the text, which then stays exactly as it was).
int32_t AppendToken(const char* token);
// Returns 1 when token passes the filter.
int32_t FilterAccepts(const char* token);
// Adds the decimal text of value as a token of its own, past any filter and without a count
// in front. Returns 1 when the number was added, 0 when recording is off or memory ran out.
int32_t AppendCount(int64_t value);

// The text recorded so far, without the terminating zero, copied under the input lock: safe
// on any thread while the other appends, and always ends on a whole token.
std::string CopyText();

// Records one applied key event (up: 1 key-up, 0 key-down); called by KeyDown and KeyUp
// after the key state changed and before KeyBalance does.
void RecordKeyEvent(int32_t key, int32_t up);

// How the text grows; GrowBuffer unless a test puts a failing allocator in its place.
using TextGrowRoutine = void* (*)(void* buffer, uint32_t needed, uint32_t chunk);
extern std::atomic<TextGrowRoutine> GrowText;
