/*
 * Checks where a runtime error report ends up: on standard error with a prefix and a line end, or
 * in the hook when one is set. The hook is a process-wide variable, so the first test requires it
 * to be null and the second clears it again.
 */
#include "base/runtime_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Without a hook the report goes to standard error, as UTF-8, one line per report.
TEST(RuntimeErrorReport, DefaultWritesUtf8ToStandardError) {
  ASSERT_EQ(RuntimeErrorHook, nullptr);
  struct Case {
    const wchar_t* text;
    const char* line;
  };
  const Case cases[] = {
      {L"Out of memory", "Process Runtime Error: Out of memory\n"},
      {L"caf\u00e9 \u6f22 \U0001F600",
       "Process Runtime Error: caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80\n"},
      {L"line\n/path", "Process Runtime Error: line\n/path\n"},
      {L"", "Process Runtime Error: \n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    ReportRuntimeError(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(RuntimeErrorReport, AHookTakesTheReportInstead) {
  // Static because the hook's lambda has no capture.
  static std::wstring seen;
  RuntimeErrorHook = [](const wchar_t* text) { seen = text; };
  testing::internal::CaptureStderr();
  ReportRuntimeError(L"Out of memory");
  const std::string written = testing::internal::GetCapturedStderr();
  RuntimeErrorHook = nullptr;
  EXPECT_EQ(seen, L"Out of memory");
  EXPECT_EQ(written, "");
}

}  // namespace
