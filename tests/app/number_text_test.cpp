/*
 * Formats a table of numbers through the narrow and the wide formatter and compares the return
 * code and the shared text buffer that each leaves behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/number_text.h"

namespace {

TEST(NumberText, Table) {
  struct Case {
    int32_t value, width, result;
    const char* text;
  };
  const Case cases[] = {
      // clang-format off
      {42, 0, 1, "42"},          {42, 5, 1, "00042"},          {12345, 3, 0, ""},
      {INT32_MIN, 0, 1, "-2147483648"}, {-5, 3, 1, "0-5"},     {0, 0, 1, "0"},
      {7, 1, 1, "7"},            {INT32_MAX, 63, 1, nullptr},  {1, 64, 0, ""},
      {-12, 2, 0, ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    // Old text in the buffer exposes a call that returns 1 without writing, and a refusal that
    // does not leave an empty string.
    std::strcpy(NumberText, "stale");
    EXPECT_EQ(NumberToText(c.value, c.width), c.result) << c.value << " " << c.width;
    if (c.text) {
      EXPECT_STREQ(NumberText, c.text) << c.value << " " << c.width;
    }
    EXPECT_EQ(NumberToWideText(c.value, c.width), c.result);
    if (c.text) {
      EXPECT_EQ(std::wstring(WideNumberText), std::wstring(c.text, c.text + std::strlen(c.text)));
    }
  }
  ASSERT_EQ(NumberToText(INT32_MAX, 63), 1);
  EXPECT_EQ(std::strlen(NumberText), 63u);
  // The first 53 of the 63 characters are padding; the ten digits follow.
  EXPECT_EQ(std::string(NumberText).substr(53), "2147483647");
}

}  // namespace
