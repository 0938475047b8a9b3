// The shell's string helpers: StrCmpIW (by compat's one case-folding rule, FoldCase) and
// StrToIntW.
#include "compat/win32/text.h"
#include "shlwapi.h"

using compat::FoldCase;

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
