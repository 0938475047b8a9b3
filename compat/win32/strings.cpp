// The shell's string helpers: StrCmpIW and StrToIntW.
#include "internal.h"
#include "shlwapi.h"

namespace {
wchar_t FoldCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return wchar_t(c + 32);  // Cyrillic capitals
  if (c >= 0x0400 && c <= 0x040F) return wchar_t(c + 80);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return wchar_t(c + 32);
  return c;
}
}  // namespace

int StrCmpIW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    const wchar_t ca = FoldCase(*a), cb = FoldCase(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int StrToIntW(LPCWSTR text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == L'-') {
    negative = true;
    ++text;
  }
  uint32_t value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + uint32_t(*text - L'0');
  return int(negative ? 0u - value : value);
}
