// Fuzz target: a listing's pattern (FindFirstFileW) against a name, checked against the
// plain table of which pattern prefix matches which name prefix. The bytes are UTF-8 text:
// the pattern, a NUL, the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/win32/text.h"

namespace {

bool Reference(const std::wstring& pattern, const std::wstring& name) {
  const size_t p = pattern.size(), n = name.size();
  // match[i][j]: the first i characters of the pattern match the first j of the name.
  std::vector<std::vector<bool>> match(p + 1, std::vector<bool>(n + 1, false));
  match[0][0] = true;
  for (size_t i = 1; i <= p; ++i) {
    const wchar_t c = pattern[i - 1];
    for (size_t j = 0; j <= n; ++j) {
      if (c == L'*')
        match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
      else if (j > 0)
        match[i][j] = match[i - 1][j - 1] &&
                      (c == L'?' || compat::FoldCase(c) == compat::FoldCase(name[j - 1]));
    }
  }
  return match[p][n];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;  // the table grows with the square
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\0');
  std::wstring pattern = compat::FromUtf8(text.data(), split == std::string::npos ? size : split);
  std::wstring name = split == std::string::npos
                          ? L""
                          : compat::FromUtf8(text.data() + split + 1, size - split - 1);
  // A NUL ends either text as the platform sees it.
  pattern = pattern.substr(0, pattern.find(L'\0'));
  name = name.substr(0, name.find(L'\0'));
  if (compat::WildcardMatches(pattern.c_str(), name.c_str()) != Reference(pattern, name))
    std::abort();
  return 0;
}
