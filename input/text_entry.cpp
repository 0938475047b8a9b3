#include "input/text_entry.h"

#include <charconv>
#include <cstring>

#include "base/memory.h"
#include "input/input.h"
#include "input/input_lock.h"

TextEntryRecord TextEntry;
std::atomic<TextGrowRoutine> GrowText{GrowBuffer};

namespace {
struct NamedKey {
  int32_t code;
  const char* down;
  const char* up;
};

// Every key that can be recorded, with its key-down and key-up name.
constexpr NamedKey NamedKeys[] = {
    {0x08, "backsp", "Backsp"}, {0x09, "tab", "Tab"},       {0x0D, "enter", "Enter"},
    {0x10, "shift", "Shift"},   {0x11, "ctrl", "Ctrl"},     {0x12, "alt", "Alt"},
    {0x13, "break", "Break"},   {0x1B, "esc", "Esc"},       {0x20, "space", "Space"},
    {0x21, "pageup", "PageUp"}, {0x22, "pagedown", "PageDown"},
    {0x23, "end", "End"},       {0x24, "home", "Home"},
    {0x25, "cl", "CL"},         {0x26, "cu", "CU"},         {0x27, "cr", "CR"},
    {0x28, "cd", "CD"},         {0x2D, "ins", "Ins"},       {0x2E, "del", "Del"},
    {0x30, "n0", "N0"}, {0x31, "n1", "N1"}, {0x32, "n2", "N2"}, {0x33, "n3", "N3"},
    {0x34, "n4", "N4"}, {0x35, "n5", "N5"}, {0x36, "n6", "N6"}, {0x37, "n7", "N7"},
    {0x38, "n8", "N8"}, {0x39, "n9", "N9"},
    {0x41, "a", "A"}, {0x42, "b", "B"}, {0x43, "c", "C"}, {0x44, "d", "D"}, {0x45, "e", "E"},
    {0x46, "f", "F"}, {0x47, "g", "G"}, {0x48, "h", "H"}, {0x49, "i", "I"}, {0x4A, "j", "J"},
    {0x4B, "k", "K"}, {0x4C, "l", "L"}, {0x4D, "m", "M"}, {0x4E, "n", "N"}, {0x4F, "o", "O"},
    {0x50, "p", "P"}, {0x51, "q", "Q"}, {0x52, "r", "R"}, {0x53, "s", "S"}, {0x54, "t", "T"},
    {0x55, "u", "U"}, {0x56, "v", "V"}, {0x57, "w", "W"}, {0x58, "x", "X"}, {0x59, "y", "Y"},
    {0x5A, "z", "Z"},
    {0x6B, "plus", "Plus"},     {0x6D, "minus", "Minus"},
    {0x70, "f1", "F1"},   {0x71, "f2", "F2"},   {0x72, "f3", "F3"},   {0x73, "f4", "F4"},
    {0x74, "f5", "F5"},   {0x75, "f6", "F6"},   {0x76, "f7", "F7"},   {0x77, "f8", "F8"},
    {0x78, "f9", "F9"},   {0x79, "f10", "F10"}, {0x7A, "f11", "F11"}, {0x7B, "f12", "F12"},
    {0xBA, "colon", "Colon"},     {0xBB, "plus", "Plus"},       {0xBC, "lcorner", "LCorner"},
    {0xBD, "minus", "Minus"},     {0xBE, "rcorner", "RCorner"}, {0xBF, "slash", "Slash"},
    {0xDB, "lbracket", "LBracket"}, {0xDC, "bslash", "BSlash"}, {0xDD, "rbracket", "RBracket"},
    {0xDE, "quote", "Quote"},
};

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
    countLength = size_t(std::to_chars(countText, countText + CountTextSize, repeat - 1).ptr - countText);
  }
  const size_t tokenLength = std::strlen(token);
  // Each token takes at most a separator (in place of the old terminator), its bytes, CR LF
  // and a new terminator.
  const uint64_t needed = uint64_t(TextEntry.TextLength.load()) + tokenLength + 3 +
                          (countLength ? countLength + 3 : 0);
  if (needed > UINT32_MAX - TextChunk) return 0;
  char* buffer = static_cast<char*>(
      GrowText.load()(TextEntry.TextBuffer.load(), uint32_t(needed), TextChunk));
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
