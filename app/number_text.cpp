#include "app/number_text.h"

char NumberText[NumberTextSize];
wchar_t WideNumberText[NumberTextSize];

namespace {
// Shared by the narrow and the wide form: the digits go into a private buffer first, the
// zeros always come first (so -5 at width 3 is "0-5").
template <typename Char>
int32_t FormatNumber(Char* out, int32_t value, int32_t width) {
  out[0] = 0;
  Char digits[NumberTextSize];
  int32_t length = 0;
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  Char reversed[16];
  int32_t n = 0;
  do {
    reversed[n++] = Char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[length++] = Char('-');
  while (n > 0) digits[length++] = reversed[--n];
  if (width < 0 || width >= NumberTextSize) return 0;
  const int32_t zeros = width == 0 ? 0 : width - length;
  if (zeros < 0) return 0;
  int32_t k = 0;
  for (int32_t i = 0; i < zeros; ++i) out[k++] = Char('0');
  for (int32_t i = 0; i < length; ++i) out[k++] = digits[i];
  out[k] = 0;
  return 1;
}
}  // namespace

int32_t NumberToText(int32_t value, int32_t width) {
  return FormatNumber(NumberText, value, width);
}

int32_t NumberToWideText(int32_t value, int32_t width) {
  return FormatNumber(WideNumberText, value, width);
}
