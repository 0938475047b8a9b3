// Fuzz target: names between the file system and the program. Any bytes a name may hold
// (all but NUL) map to wide text and back unchanged, the wide text never holds a separator
// the bytes did not; display text is valid UTF-8 and reads back as it was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/win32/text.h"

namespace {

bool ValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    const size_t n = compat::DecodeUtf8(p + i, text.size() - i, &c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  const std::wstring wide = compat::WideFromUnix(bytes);
  size_t slashes = 0;
  for (wchar_t c : wide) {
    if (c == L'\\' || c == 0) std::abort();  // a backslash byte never becomes a separator
    slashes += c == L'/';
  }
  if (slashes != size_t(std::count(bytes.begin(), bytes.end(), '/'))) std::abort();
  std::string back;
  if (!compat::UnixPath(wide.c_str(), &back) || back != bytes) std::abort();

  // Display text: the same bytes decoded, then written again.
  const std::wstring shown = compat::FromUtf8(bytes.data(), bytes.size());
  const std::string written = compat::ToUtf8(shown.c_str(), int(shown.size()));
  if (!ValidUtf8(written)) std::abort();
  // U+F05C is shown as the backslash it stands for; everything else reads back as it was.
  std::wstring expected = shown;
  for (wchar_t& c : expected)
    if (c == compat::EscapedBackslash) c = L'\\';
  if (compat::FromUtf8(written.data(), written.size()) != expected) std::abort();
  if (ValidUtf8(bytes) && shown == expected && written != bytes) std::abort();
  // The wide names written for display are valid UTF-8 whatever they hold.
  if (!ValidUtf8(compat::ToUtf8(wide.c_str(), int(wide.size())))) std::abort();
  return 0;
}
