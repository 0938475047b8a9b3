/*
 * Looks up a system error code's message and trims its end for display.
 */
#include "files/system_error.h"

#include <windows.h>

std::wstring SystemErrorText(uint32_t code) {
  wchar_t text[512];
  // Inserts such as %1 stay as written, since no arguments are given to fill them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, DWORD(sizeof text / sizeof text[0]), nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
  if (n == 0) return L"System error " + std::to_wstring(code) + L".";
  return std::wstring(text, n);
}
