#include "app/number_text.h"

char NumberText[NumberTextSize];
wchar_t WideNumberText[NumberTextSize];

namespace {
// Shared by the narrow and the wide form: a sign and at most 10 digits, which the buffers
// always hold.
template <typename Char>
void FormatNumber(Char* out, int32_t value) {
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  Char reversed[16];
  int32_t n = 0;
  do {
    reversed[n++] = Char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int32_t k = 0;
  if (value < 0) out[k++] = Char('-');
  while (n > 0) out[k++] = reversed[--n];
  out[k] = 0;
}
}  // namespace

void NumberToText(int32_t value) { FormatNumber(NumberText, value); }

void NumberToWideText(int32_t value) { FormatNumber(WideNumberText, value); }
