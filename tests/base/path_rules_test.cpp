// The rules of Windows paths on every system: the names kept for devices, the extended form
// of long paths, and a path as this system shows it.
#include <gtest/gtest.h>

#include <string>

#include "base/path_rules.h"

namespace {

// The names Windows opens as devices, wherever the file is and whatever follows the name.
TEST(PathRules, TheNamesWindowsKeepsForDevices) {
  // Case does not matter, and neither does what follows the first dot or colon, nor the spaces
  // before it. The superscript digits one to three count as port numbers like plain ones, and a
  // folder in front changes nothing.
  const wchar_t* const reserved[] = {
      L"CON",
      L"con.png",
      L"Prn.PNG",
      L"aux",
      L"NUL.tar.gz",
      L"COM1.png",
      L"com9.png",
      L"LPT1",
      L"lpt9.x",
      L"COM\u00B9.png",
      L"lpt\u00B2.png",
      L"COM\u00B3",
      L"nul .png",
      L"COM1  .png",
      L"aux ",
      L"Con.",
      L"COM1..png",
      L"NUL. .png",
      L"COM1:",
      L"con:stream",
      L"C:\\Input\\AUX.png",
      L"\\\\?\\C:\\Input\\nul.png",
      L"Input/LPT3.png",
  };
  for (const wchar_t* name : reserved) EXPECT_TRUE(ReservedDeviceName(name)) << std::wstring(name);
  // Near misses: a number of two digits or zero, a space in front or inside, a look-alike letter,
  // superscript four. A reserved name that is a folder of the path does not count, so "NUL\a.png"
  // is ordinary while "Input\AUX.png" is not.
  const wchar_t* const ordinary[] = {
      L"",          L"CONS.png",     L"COM10.png",     L"COM0.png",
      L"LPT0",      L"COM.png",      L"NU.png",        L"xcon.png",
      L" con.png",  L"con_1.png",    L"COM\u00B4.png", L"LPT\u2074.png",
      L"CO M1.png", L"COM1x.png",    L"NUL\\a.png",    L"C:\\CON\\picture.png",
      L"AUX\\",     L"\u0441on.png",  // a Cyrillic small es
  };
  for (const wchar_t* name : ordinary) EXPECT_FALSE(ReservedDeviceName(name)) << std::wstring(name);
}

// A path past the plain limit takes the extended form when it is a full path in normal
// form; every other path is given as it is.
TEST(PathRules, LongPathsTakeTheExtendedForm) {
  // Fills head up to length, less the tail, with a backslash wherever the index ends in 9, so the
  // filler makes components of nine letters and no empty one.
  const auto pad = [](std::wstring head, size_t length, std::wstring tail = L"") {
    while (head.size() + tail.size() < length) head += head.size() % 10 == 9 ? L'\\' : L'd';
    return head + tail;
  };
  const std::wstring drive259 = pad(L"C:\\", 259, L"a.png");
  const std::wstring drive260 = pad(L"C:\\", 260, L"a.png");
  const std::wstring unc260 = pad(L"\\\\server\\share\\", 260, L"a.png");
  const std::wstring folder247 = pad(L"D:\\", 247), folder248 = pad(L"D:\\", 248);
  // The next two lengths sit on either side of the plain limit, so padding that came out one short
  // would test nothing.
  ASSERT_EQ(drive259.size(), 259u);
  ASSERT_EQ(drive260.size(), 260u);
  struct Case {
    const char* what;
    std::wstring path;
    // The first length that needs the extended form: 260 for a file and 248 for a folder, as the
    // pairs 259/260 and 247/248 show.
    size_t limit;
    // A share gives up one of its two leading backslashes, so "\\server\share\" turns into
    // "\\?\UNC\server\share\". Paths with dots, slashes or empty components stay as they are,
    // because Windows does not normalise what follows "\\?\".
    std::wstring want;
  } cases[] = {
      {"short", L"C:\\Input\\a.png", PlainPathLimit, L"C:\\Input\\a.png"},
      {"259 characters", drive259, PlainPathLimit, drive259},
      {"260 characters", drive260, PlainPathLimit, L"\\\\?\\" + drive260},
      {"small drive letter", L"z" + drive260.substr(1), PlainPathLimit,
       L"\\\\?\\z" + drive260.substr(1)},
      {"a folder of 247", folder247, PlainFolderLimit, folder247},
      {"a folder of 248", folder248, PlainFolderLimit, L"\\\\?\\" + folder248},
      {"a folder's final backslash", folder248 + L"\\", PlainFolderLimit,
       L"\\\\?\\" + folder248 + L"\\"},
      {"a share", unc260, PlainPathLimit, L"\\\\?\\UNC" + unc260.substr(1)},
      {"already extended", L"\\\\?\\" + drive260, PlainPathLimit, L"\\\\?\\" + drive260},
      {"already extended share", L"\\\\?\\UNC" + unc260.substr(1), PlainPathLimit,
       L"\\\\?\\UNC" + unc260.substr(1)},
      {"a device's", L"\\\\.\\" + drive260, PlainPathLimit, L"\\\\.\\" + drive260},
      {"relative", drive260.substr(3), PlainPathLimit, drive260.substr(3)},
      {"on the current drive", drive260.substr(2), PlainPathLimit, drive260.substr(2)},
      {"drive-relative", L"C:" + drive260.substr(3), PlainPathLimit, L"C:" + drive260.substr(3)},
      {"a dot", pad(L"C:\\.\\", 260), PlainPathLimit, pad(L"C:\\.\\", 260)},
      {"two dots", pad(L"C:\\a\\..\\", 260), PlainPathLimit, pad(L"C:\\a\\..\\", 260)},
      {"a slash", pad(L"C:\\a/", 260), PlainPathLimit, pad(L"C:\\a/", 260)},
      {"an empty component", pad(L"C:\\a\\\\", 260), PlainPathLimit, pad(L"C:\\a\\\\", 260)},
      {"a Linux path", pad(L"\\tmp\\", 300), PlainPathLimit, pad(L"\\tmp\\", 300)},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedPath(c.path, c.limit), c.want) << c.what;
  EXPECT_EQ(ExtendedPath(drive260), L"\\\\?\\" + drive260) << "the plain limit by default";
}

TEST(PathRules, PathsAsTheSystemWritesThem) {
#if defined(_WIN32)
  EXPECT_EQ(ShownPath(L"C:\\a\\b.png"), L"C:\\a\\b.png");
#else
  // Backslashes become slashes here, and the space in the folder name is left alone without
  // quoting.
  EXPECT_EQ(ShownPath(L"\\work\\a b\\c.png"), L"/work/a b/c.png");
#endif
}

}  // namespace
