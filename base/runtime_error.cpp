#include "base/runtime_error.h"

#include <cstdio>
#include <string>

#include "base/utf8.h"

void (*RuntimeErrorHook)(const wchar_t* text) = nullptr;

namespace {
// Wide text (UTF-16 on Windows, UTF-32 elsewhere) as UTF-8; a lone surrogate or a value
// UTF-8 cannot carry shows as U+FFFD.
std::string ReportText(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    uint32_t c = uint32_t(*p);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
      ++p;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}
}  // namespace

void ReportRuntimeError(const wchar_t* text) {
  if (RuntimeErrorHook) {
    RuntimeErrorHook(text);
    return;
  }
  const std::string line = "Process Runtime Error: " + ReportText(text ? text : L"") + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
