// UTF-8 at the platform's edge: the strict decoder and the display encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text.h"

namespace {

std::string Hex(const std::wstring& text) {
  std::string out;
  char part[16];
  for (wchar_t c : text) {
    std::snprintf(part, sizeof part, "%X ", unsigned(c));
    out += part;
  }
  return out;
}

TEST(Utf8, MalformedBytesEachGiveOneReplacement) {
  struct Case {
    const char* bytes;
    std::wstring decoded;
  } cases[] = {
      {"plain ascii", L"plain ascii"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE6\xBC\xA2\xE5\xAD\x97", L"\u6F22\u5B57"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
      {"\xEF\xBF\xBD", L"\uFFFD"},
      {"\xED\x9F\xBF", L"\uD7FF"},  // the last code point before the surrogates
      {"\xEE\x80\x80", L"\uE000"},  // the first after them
      // Overlong forms: "/" in two, three and four bytes, NUL in two.
      {"\xC0\xAF", L"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x80\x80\xAF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xC0\x80", L"\uFFFD\uFFFD"},
      {"\xC1\xBF", L"\uFFFD\uFFFD"},
      {"\xE0\x9F\xBF", L"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x8F\xBF\xBF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      // Encoded surrogates, a pair of them, and beyond U+10FFFF.
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xBF\xBF", L"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\xBD\xED\xB8\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF8\x88\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFE\xFF", L"\uFFFD\uFFFD"},
      // Stray continuation bytes, and sequences cut short by the end or by other text.
      {"\x80x\xBF", L"\uFFFDx\uFFFD"},
      {"caf\xE9", L"caf\uFFFD"},
      {"\xC3", L"\uFFFD"},
      {"\xE6\xBC", L"\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", L"\uFFFD\uFFFD\uFFFD"},
      {"\xE6\xBCx", L"\uFFFD\uFFFDx"},
      {"\xC3\xC3\xA9", L"\uFFFD\u00E9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(compat::FromUtf8(c.bytes)), Hex(c.decoded)) << "case " << (&c - cases);
}

TEST(Utf8, DisplayTextWritesOnlyValidUtf8) {
  struct Case {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"caf\u00E9 \u6F22 \U0001F600", "caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80"},
      {std::wstring(1, wchar_t(0xD800)) + L"x", "\xEF\xBF\xBDx"},
      {std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},
      // The name mapping's two ranges: an escaped byte is shown as a replacement, the
      // backslash stand-in as the backslash it stands for.
      {L"caf" + std::wstring(1, wchar_t(0xDCE9)), "caf\xEF\xBF\xBD"},
      {L"a" + std::wstring(1, wchar_t(0xF05C)) + L"b", "a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(compat::ToUtf8(c.text.c_str()), c.utf8) << Hex(c.text);
  EXPECT_EQ(compat::FromUtf8(compat::ToUtf8(L"caf\u00E9 \U0001F600").c_str()),
            L"caf\u00E9 \U0001F600");
  EXPECT_EQ(compat::ToUtf8(L"abc", 2), "ab");
}

}  // namespace
