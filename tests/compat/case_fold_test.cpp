// One case-folding rule for the whole subset: a listing's pattern and the shell's string
// comparison fold the same letters, non-ASCII ones included, as Windows does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/compat/folders.h"
#include "shlwapi.h"
#include "text.h"
#include "windows.h"

namespace {

std::set<std::wstring> Listed(const std::wstring& pattern) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.insert(entry.cFileName);
  while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

TEST(CaseFolding, ListingPatternAndStrCmpIWFoldTheSameLetters) {
  struct Case {
    const char* file;        // the name as the file system holds it (UTF-8)
    const wchar_t* pattern;  // the same name in other case, or a letter that is no pair
    bool same;
  } cases[] = {
      {"UPPER.PNG", L"upper.png", true},
      {"caf\xC3\xA9.png", L"CAF\u00C9.PNG", true},                        // Latin-1 letters
      {"\xD0\xB4\xD0\xBE\xD0\xBC.png", L"\u0414\u041E\u041C.PNG", true},  // Cyrillic
      {"\xD1\x91.png", L"\u0401.png", true},                              // Cyrillic Io
      {"\xC3\xB7.png", L"\u00D7.png", false},  // division, multiplication
  };
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  for (const Case& c : cases) {
    const int fd =
        open((temp.path() + "/" + c.file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << c.file;
    close(fd);
  }
  for (const Case& c : cases) {
    const std::wstring name = compat::WideFromUnix(c.file);
    const std::set<std::wstring> want =
        c.same ? std::set<std::wstring>{name} : std::set<std::wstring>{};
    EXPECT_EQ(Listed(Wide(temp.path()) + L"\\" + c.pattern), want) << c.file;
    EXPECT_EQ(StrCmpIW(c.pattern, name.c_str()) == 0, c.same) << c.file;
  }
}

}  // namespace
