/*
 * Converts int32_t values, both extremes included, to narrow and wide decimal text and reads each
 * result back from a shared buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "app/number_text.h"

namespace {

TEST(NumberText, Table) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {42, "42"},   {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}, {0, "0"}, {7, "7"},
      {-12, "-12"},
  };
  for (const Case& c : cases) {
    // Without its own terminator, 7 would read back as "7tale text".
    std::strcpy(NumberText, "stale text");
    std::wcscpy(WideNumberText, L"stale text");
    NumberToText(c.value);
    EXPECT_STREQ(NumberText, c.text) << c.value;
    NumberToWideText(c.value);
    // Digits and minus are ASCII, so widening char by char suffices.
    EXPECT_EQ(std::wstring(WideNumberText), std::wstring(c.text, c.text + std::strlen(c.text)));
  }
}

}  // namespace
