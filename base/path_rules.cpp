#include "base/path_rules.h"

#include <string_view>

bool ReservedDeviceName(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  const size_t start = cut == std::wstring::npos ? 0 : cut + 1;
  // The device's part ends at the first dot or colon; the spaces before it do not count.
  size_t end = path.find_first_of(L".:", start);
  if (end == std::wstring::npos) end = path.size();
  while (end > start && path[end - 1] == L' ') --end;
  const auto upper = [&](size_t i) {
    const wchar_t c = path[start + i];
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
  };
  const auto is = [&](const wchar_t* name) {
    for (size_t i = 0; i < 3; ++i)
      if (upper(i) != name[i]) return false;
    return true;
  };
  if (end - start == 3) return is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL");
  if (end - start != 4 || !(is(L"COM") || is(L"LPT"))) return false;
  const wchar_t digit = path[start + 3];
  return (digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 ||
         digit == 0x00B3;  // superscript one, two, three
}

std::wstring ExtendedPath(const std::wstring& path, size_t limit) {
  if (path.size() <= limit) return path;
  const auto letter = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
  };
  size_t rest = 0;  // where the components after the root start
  std::wstring prefix;
  if (path.size() > 3 && letter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    prefix = L"\\\\?\\";
    rest = 3;
  } else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
             path[2] != L'?' && path[2] != L'.') {
    // "\\server\share\...": also not "\\?\" or "\\.\", which are extended or a device's.
    prefix = L"\\\\?\\UNC";
    rest = 2;
  } else {
    return path;
  }
  // Normal form: no slash, no "." or "..", no empty component (a final backslash ends the
  // last one).
  if (path.find(L'/') != std::wstring::npos) return path;
  for (size_t at = rest; at < path.size();) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view part(path.data() + at, end - at);
    if (part.empty() || part == L"." || part == L"..") return path;
    at = end + 1;
  }
  return rest == 2 ? prefix + path.substr(1) : prefix + path;
}

std::wstring ShownPath(const std::wstring& path) {
  std::wstring shown = path;
#if !defined(_WIN32)
  for (wchar_t& c : shown)
    if (c == L'\\') c = L'/';
#endif
  return shown;
}
