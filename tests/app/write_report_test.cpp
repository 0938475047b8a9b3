// The report of tiles that could not be written: the box's text and the log's line.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/write_report.h"
#include "base/utf8.h"

namespace {

TEST(FailedWritesReport, NamesTheFirstFileAndWhyInTheBoxAndTheLog) {
  const FailedWritesReport one =
      ReportFailedWrites(L"1 of 3", false, L"C:\\Tools\\Output\\", L"sky.png", TileWrite{0, true});
  EXPECT_EQ(one.box,
            L"1 of 3 files could not be written to the Output Directory   \n\nC:\\Tools\\Output\\"
            L"\n\nsky.png\nThe file is read-only.");
  EXPECT_EQ(one.logLine, "1 of 3 files could not be written: sky.png - The file is read-only.");
  const FailedWritesReport two =
      ReportFailedWrites(L"2 of 3", true, L"/out/", L"a.png", TileWrite{ERROR_DISK_FULL});
  EXPECT_EQ(two.box,
            L"2 of 3 files could not be written to the Output Directory   \n\n/out/\n\n"
            L"The first: a.png\nThere is not enough space on the disk.");
}

// A name of any letters reaches the log as UTF-8, whatever the width of wchar_t.
TEST(FailedWritesReport, TheLogLineIsUtf8) {
  struct Case {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"plain.png", "plain.png"},
      {L"caf\u00e9.png", "caf\xc3\xa9.png"},
      {L"\u65e5\u672c.png", "\xe6\x97\xa5\xe6\x9c\xac.png"},
      {L"\U0001F600.png", "\xf0\x9f\x98\x80.png"},  // a surrogate pair where wchar_t has 16 bits
      {std::wstring(1, wchar_t(0xD800)) + L".png", "\xef\xbf\xbd.png"},  // a lone surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.text), c.utf8) << c.utf8;
}

}  // namespace
