#include "input/text_entry.h"

#include <charconv>
#include <cstring>

#include "base/memory.h"
#include "input/input.h"
#include "input/input_lock.h"
#include "input/keys.h"

TextEntryRecord TextEntry;
std::atomic<TextGrowRoutine> GrowText{GrowBuffer};

namespace {
struct NamedKey {
  int32_t code;
  const char* down;
  const char* up;
};

// Every key that can be recorded, with its key-down and key-up name.
// clang-format off
constexpr NamedKey NamedKeys[] = {
    {Key::Backspace, "backsp", "Backsp"}, {Key::Tab, "tab", "Tab"}, {Key::Enter, "enter", "Enter"},
    {Key::Shift, "shift", "Shift"}, {Key::Control, "ctrl", "Ctrl"}, {Key::Alt, "alt", "Alt"},
    {Key::Pause, "break", "Break"}, {Key::Escape, "esc", "Esc"}, {Key::Space, "space", "Space"},
    {Key::PageUp, "pageup", "PageUp"}, {Key::PageDown, "pagedown", "PageDown"},
    {Key::End, "end", "End"}, {Key::Home, "home", "Home"},
    {Key::Left, "cl", "CL"}, {Key::Up, "cu", "CU"}, {Key::Right, "cr", "CR"},
    {Key::Down, "cd", "CD"}, {Key::Insert, "ins", "Ins"}, {Key::Delete, "del", "Del"},
    {'0', "n0", "N0"}, {'1', "n1", "N1"}, {'2', "n2", "N2"}, {'3', "n3", "N3"},
    {'4', "n4", "N4"}, {'5', "n5", "N5"}, {'6', "n6", "N6"}, {'7', "n7", "N7"},
    {'8', "n8", "N8"}, {'9', "n9", "N9"},
    {'A', "a", "A"}, {'B', "b", "B"}, {'C', "c", "C"}, {'D', "d", "D"}, {'E', "e", "E"},
    {'F', "f", "F"}, {'G', "g", "G"}, {'H', "h", "H"}, {'I', "i", "I"}, {'J', "j", "J"},
    {'K', "k", "K"}, {'L', "l", "L"}, {'M', "m", "M"}, {'N', "n", "N"}, {'O', "o", "O"},
    {'P', "p", "P"}, {'Q', "q", "Q"}, {'R', "r", "R"}, {'S', "s", "S"}, {'T', "t", "T"},
    {'U', "u", "U"}, {'V', "v", "V"}, {'W', "w", "W"}, {'X', "x", "X"}, {'Y', "y", "Y"},
    {'Z', "z", "Z"},
    {Key::NumpadAdd, "plus", "Plus"}, {Key::NumpadSubtract, "minus", "Minus"},
    {Key::F1, "f1", "F1"}, {Key::F2, "f2", "F2"}, {Key::F3, "f3", "F3"}, {Key::F4, "f4", "F4"},
    {Key::F5, "f5", "F5"}, {Key::F6, "f6", "F6"}, {Key::F7, "f7", "F7"}, {Key::F8, "f8", "F8"},
    {Key::F9, "f9", "F9"}, {Key::F10, "f10", "F10"}, {Key::F11, "f11", "F11"},
    {Key::F12, "f12", "F12"},
    {Key::Semicolon, "colon", "Colon"}, {Key::Equals, "plus", "Plus"},
    {Key::Comma, "lcorner", "LCorner"}, {Key::Minus, "minus", "Minus"},
    {Key::Period, "rcorner", "RCorner"}, {Key::Slash, "slash", "Slash"},
    {Key::LeftBracket, "lbracket", "LBracket"}, {Key::Backslash, "bslash", "BSlash"},
    {Key::RightBracket, "rbracket", "RBracket"}, {Key::Quote, "quote", "Quote"},
};
// clang-format on

constexpr std::array<const char*, 256> NameTable(bool up) {
  std::array<const char*, 256> table{};
  for (const NamedKey& k : NamedKeys) table[size_t(k.code)] = up ? k.up : k.down;
  return table;
}

constexpr uint32_t TextChunk = 4096;
// Room for a decimal int64 with its sign.
constexpr size_t CountTextSize = 24;

// Writes one token whose room is already reserved: separator or join after a line break,
// the bytes with the line countdown, an optional CR LF, the terminator.
void WriteToken(char* buffer, const char* token, size_t tokenLength) {
  uint32_t length = TextEntry.TextLength.load();
  int32_t countdown = TextEntry.WrapCountdown.load();
  const int32_t step = TextEntry.WrapStep.load();
  if (TextEntry.JustWrapped.load() != 0 && length != 0) {
    // Right after a line break the token takes the terminator's place, with no separator.
    --length;
    TextEntry.JustWrapped.store(0);
  } else if (length != 0) {
    buffer[length - 1] = TextEntry.Separator.load();
    if (countdown != 0) countdown = int32_t(uint32_t(countdown) - 1u);
  }
  // The countdown wraps rather than overflows when a large step runs it far below zero.
  for (size_t i = 0; i < tokenLength; ++i) {
    buffer[length++] = token[i];
    if (countdown != 0) countdown = int32_t(uint32_t(countdown) - uint32_t(step));
  }
  // Tokens are never split: the break follows the token during which the countdown hit 0.
  if (countdown == 0 && step != 0) {
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    TextEntry.JustWrapped.store(1);
    countdown = TextEntry.WrapWidth.load();
  }
  buffer[length++] = 0;
  TextEntry.WrapCountdown.store(countdown);
  TextEntry.TextLength.store(length, std::memory_order_release);
}

// Under the input lock. The count in front of a token and the token itself are reserved in
// one growth, so a heap failure leaves the text, RepeatCount and the line state untouched.
int32_t AppendTokenLocked(const char* token, bool isCount) {
  TextEntry.TextAppended.store(0);
  if (TextEntry.TextEnabled.load() == 0) return 0;
  if (!isCount && FilterAccepts(token) == 0) return 0;
  if (isCount && !token) return 0;

  char countText[CountTextSize];
  size_t countLength = 0;
  const int64_t repeat = isCount ? 0 : TextEntry.RepeatCount.load();
  if (repeat > 1) {
    countLength =
        size_t(std::to_chars(countText, countText + CountTextSize, repeat - 1).ptr - countText);
  }
  const size_t tokenLength = std::strlen(token);
  // Each token takes at most a separator (in place of the old terminator), its bytes, CR LF
  // and a new terminator.
  const uint64_t needed =
      uint64_t(TextEntry.TextLength.load()) + tokenLength + 3 + (countLength ? countLength + 3 : 0);
  if (needed > UINT32_MAX - TextChunk) return 0;
  char* buffer =
      static_cast<char*>(GrowText.load()(TextEntry.TextBuffer.load(), uint32_t(needed), TextChunk));
  if (!buffer) return 0;  // the old buffer is still in TextBuffer, as it was
  TextEntry.TextBuffer.store(buffer);

  if (countLength != 0) WriteToken(buffer, countText, countLength);
  WriteToken(buffer, token, tokenLength);
  TextEntry.TextAppended.store(1);
  if (!isCount) TextEntry.RepeatCount.store(0);
  return 1;
}
}  // namespace

const std::array<const char*, 256> KeyDownNames = NameTable(false);
const std::array<const char*, 256> KeyUpNames = NameTable(true);

int32_t FilterAccepts(const char* token) {
  if (!token) return 0;
  int32_t count = TextEntry.FilterCount.load();
  if (count < 0) return 0;
  if (count == 0) return 1;
  if (count > 256) count = 256;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = TextEntry.FilterNames[i].load();
    if (name && std::strcmp(name, token) == 0) return 1;
  }
  return 0;
}

int32_t AppendToken(const char* token) {
  InputLock lock;
  return AppendTokenLocked(token, false);
}

int32_t AppendCount(int64_t value) {
  if (TextEntry.TextEnabled.load() == 0) return 0;
  char text[CountTextSize];
  *std::to_chars(text, text + CountTextSize - 1, value).ptr = 0;
  InputLock lock;
  return AppendTokenLocked(text, true);
}

std::string CopyText() {
  InputLock lock;
  const char* buffer = TextEntry.TextBuffer.load();
  const uint32_t length = TextEntry.TextLength.load();
  if (!buffer || length == 0) return std::string();
  return std::string(buffer, length - 1);
}

void RecordKeyEvent(int32_t key, int32_t up) {
  key &= 0xFF;
  if (TextEntry.TextEnabled.load() == 0) return;
  if (KeyEventHook hook = TextEntry.OnKeyEvent.load()) hook(key, up);
  if ((up ? TextEntry.RecordKeyUp[key] : TextEntry.RecordKeyDown[key]).load() == 0) return;
  if (TextEntry.CountResetOnKey.load() != 0 && InputState.KeyboardState.KeyBalance.load() == 0) {
    TextEntry.RepeatCount.store(0);
  }
  if (AppendToken(up ? KeyUpNames[size_t(key)] : KeyDownNames[size_t(key)]) == 1) {
    if (KeyEventHook hook = TextEntry.OnTextAppended.load()) hook(key, up);
    // Further key events wait in the queue until the next reset, when deferring is on.
    auto& keys = InputState.KeyboardState;
    keys.QueueMode.store(keys.QueueEnabled.load());
  }
}
