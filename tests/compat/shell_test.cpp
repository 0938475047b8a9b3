/*
 * Checks command-line splitting, the line the process reports, case-blind comparison and number
 * parsing. Split copies the array from CommandLineToArgvW into a vector so that whole argument
 * lists can be compared; a null array gives an empty one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellapi.h"
#include "shlwapi.h"
#include "win32/compat.h"
#include "windows.h"

namespace {

std::vector<std::wstring> Split(const wchar_t* line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < count; ++i) out.push_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  // One call releases the array and its strings together, so the strings are copied into out
  // before it.
  LocalFree(argv);
  return out;
}

// Two backslashes before a quote give one, and the quote still opens: c\\"d e" becomes c\d e.
// Backslashes with no quote after them stay as they are, and a doubled quote inside quotes gives
// one quote.
TEST(Shell, CommandLineSplitsByTheWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"prog", {L"prog"}},
      {L"\"C:\\My Games\\prog.exe\" /s", {L"C:\\My Games\\prog.exe", L"/s"}},
      // clang-format off
      {L"C:\\dir\\prog.exe   /p   123  ", {L"C:\\dir\\prog.exe", L"/p", L"123"}},
      {L"p \"a b\" c\\\\\"d e\"", {L"p", L"a b", L"c\\d e"}},
      {L"p a\\\\b \\\"x", {L"p", L"a\\\\b", L"\"x"}},
      {L"p \"say \"\"hi\"\"\"", {L"p", L"say \"hi\""}},
      {L"p \"\"", {L"p", L""}},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.arguments) << std::wstring(c.line).size();
}

TEST(Shell, ArgumentZeroIsTheExecutablesFullPath) {
  const std::wstring path = CompatExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], L'\\');
  EXPECT_EQ(path.find(L'/'), std::wstring::npos);
  EXPECT_NE(path.find(L"test_compat"), std::wstring::npos);
  CompatSetCommandLine((L"\"" + path + L"\" /x \"two words\"").c_str());
  const std::vector<std::wstring> argv = Split(GetCommandLineW());
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[0], path);
  EXPECT_EQ(argv[2], L"two words");
}

TEST(Shell, StringHelpers) {
  EXPECT_EQ(StrCmpIW(L"/S", L"/s"), 0);
  EXPECT_EQ(StrCmpIW(L"/p", L"/P"), 0);
  EXPECT_EQ(StrCmpIW(L"ПРИВЕТ", L"привет"), 0);
  EXPECT_LT(StrCmpIW(L"a", L"b"), 0);
  EXPECT_GT(StrCmpIW(L"ab", L"a"), 0);
  EXPECT_EQ(StrToIntW(L"123"), 123);
  EXPECT_EQ(StrToIntW(L"-45"), -45);
  EXPECT_EQ(StrToIntW(L"abc"), 0);
  EXPECT_EQ(StrToIntW(L"12abc"), 12);
  EXPECT_EQ(StrToIntW(L""), 0);
  // This is 2^30 + 4: parsing by way of a float would lose the 4.
  EXPECT_EQ(StrToIntW(L"1073741828"), 1073741828);
}

}  // namespace
