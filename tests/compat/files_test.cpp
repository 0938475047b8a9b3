// Files and folders through the wide API: every name a Linux folder can hold, paths of any
// length, file handles and the reasons a call gives for failing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/compat/folders.h"
#include "gdiplus.h"
#include "shlwapi.h"
#include "text.h"
#include "windows.h"

namespace {

// Names that Linux folders hold and Windows would not: each comes back from the listing as
// a wide name that maps back to the same bytes and holds no separator.
const std::vector<std::string>& HostileNames() {
  static const std::vector<std::string> names = {
      "with space.png",
      "quote\"d 'single'.png",
      "new\nline.png",
      "caf\xE9.png",                        // Latin-1, not UTF-8
      "caf\xC3\xA9.png",                    // the same name in UTF-8
      "back\\slash.png",
      "..\\..\\x.png",
      "..\\Input\\a.png",
      "\xC0\xAF..\xC0\xAFup.png",           // overlong '/'
      "\xED\xB2\x80.png",                   // the UTF-8 of U+DC80, an escape code point
      "\xEF\x81\x9C.png",                   // the UTF-8 of U+F05C, the backslash stand-in
      "\xE6\xBC\xA2\xE5\xAD\x97.png",       // CJK
      "\xF0\x9F\x98\x80.png",               // emoji
      "Twin.png",
      "twin.png",                           // a case twin
      std::string(251, 'n') + ".png",       // 255 bytes
      std::string(251, '\xFF') + ".png",    // 255 bytes, none of them UTF-8
      std::string(85, '\\') ,               // 85 backslashes
  };
  return names;
}

TEST(Names, TheMappingKeepsEveryByteAndNeverMakesASeparator) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"caf\xE9", L"caf\xDCE9"},
      {"a\\b", L"a\xF05C" L"b"},
      {"\xC0\xAF", L"\xDCC0\xDCAF"},
      {"\xEF\x81\x9C", L"\xDCEF\xDC81\xDC9C"},
      {"\xED\xB2\x80", L"\xDCED\xDCB2\xDC80"},
      {"\xE6\xBC\xA2/x", L"\u6F22/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compat::WideFromUnix(c.bytes), c.wide) << c.bytes;
    std::string back;
    ASSERT_TRUE(compat::UnixPath(c.wide.c_str(), &back));
    EXPECT_EQ(back, c.bytes);
  }
  std::string out = "untouched";
  EXPECT_FALSE(compat::UnixPath(L"a\xD800", &out));
  EXPECT_FALSE(compat::UnixPath(L"a\xDC7F", &out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(compat::UnixPath(L"\\a\\b", &out));
  EXPECT_EQ(out, "/a/b");
}

TEST(Names, EveryNameIsListedOpenedRenamedAndDeletedUnderItsOwnBytes) {
  // root/Input holds the names; root/a and root's parent must stay as they were.
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string root = temp.path();
  const std::string input = root + "/Input";
  ASSERT_EQ(mkdir(input.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
  MakeFile(input + "/a.png", "keep");
  const std::string parent = root.substr(0, root.rfind('/'));
  const std::set<std::string> parentBefore = Entries(parent);
  for (size_t i = 0; i < HostileNames().size(); ++i)
    MakeFile(input + "/" + HostileNames()[i], "file " + std::to_string(i));

  // Listed: each wide name maps back to bytes on disk, one name each, no separator.
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((Wide(input) + L"\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> listed;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    EXPECT_EQ(name.find_first_of(L"\\/"), std::wstring::npos) << compat::ToUtf8(name.c_str());
    listed.push_back(name);
  } while (FindNextFileW(find, &entry));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
  FindClose(find);
  std::set<std::string> listedBytes;
  for (const std::wstring& name : listed) {
    std::string bytes;
    ASSERT_TRUE(compat::UnixPath(name.c_str(), &bytes));
    listedBytes.insert(bytes);
  }
  std::set<std::string> expected(HostileNames().begin(), HostileNames().end());
  expected.insert("a.png");
  EXPECT_EQ(listedBytes, expected);
  ASSERT_EQ(listed.size(), expected.size());

  // Renamed into a folder made through the wide API, found there, then deleted.
  ASSERT_TRUE(CreateDirectoryW((Wide(input) + L"\\moved").c_str(), nullptr));
  for (const std::wstring& name : listed) {
    if (name == L"a.png") continue;
    const std::wstring from = Wide(input) + L"\\" + name;
    const std::wstring to = Wide(input) + L"\\moved\\" + name;
    EXPECT_TRUE(PathFileExistsW(from.c_str())) << compat::ToUtf8(name.c_str());
    EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) << compat::ToUtf8(name.c_str());
    EXPECT_NE(GetFileAttributesW(to.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(Entries(input + "/moved"), std::set<std::string>(HostileNames().begin(), HostileNames().end()));
  EXPECT_EQ(Entries(input), (std::set<std::string>{"a.png", "moved"}));
  for (const std::wstring& name : listed) {
    if (name == L"a.png") continue;
    EXPECT_TRUE(DeleteFileW((Wide(input) + L"\\moved\\" + name).c_str())) << compat::ToUtf8(name.c_str());
  }
  EXPECT_TRUE(Entries(input + "/moved").empty());

  // Nothing was made, moved or removed anywhere else.
  EXPECT_EQ(Entries(root), (std::set<std::string>{"Input", "a"}));
  EXPECT_TRUE(Entries(root + "/a").empty());
  EXPECT_EQ(Entries(parent), parentBefore);
  struct stat info;
  ASSERT_EQ(stat((input + "/a.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 4);
}

TEST(LongPaths, EveryFileCallWorksPastPathMax) {
  TempFolder temp;
  const std::string deep = MakeLongFolder(temp.path(), 5000);
  ASSERT_GT(deep.size(), 5000u);
  const std::wstring wide = Wide(deep);
  const int folder = OpenLongFolder(deep);
  ASSERT_GE(folder, 0);
  const int file = openat(folder, "f.png", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "12345", 5), 5);
  close(file);
  close(folder);

  EXPECT_TRUE(CreateDirectoryW((wide + L"\\made").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesW((wide + L"\\made").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(PathFileExistsW((wide + L"\\f.png").c_str()));
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((wide + L"\\*.png").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(entry.cFileName, L"f.png");
  EXPECT_EQ(entry.nFileSizeLow, 5u);
  EXPECT_FALSE(FindNextFileW(find, &entry));
  FindClose(find);

  EXPECT_TRUE(MoveFileExW((wide + L"\\f.png").c_str(), (wide + L"\\made\\g.png").c_str(), 0));
  EXPECT_TRUE(MoveFileExW((wide + L"\\made\\g.png").c_str(), (wide + L"\\h.png").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(LongEntries(deep), (std::set<std::string>{"h.png", "made"}));

  // The codecs' own file reading and writing.
  using namespace Gdiplus;
  using namespace Gdiplus::DllExports;
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  uint32_t pixels[6] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF000000};
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 12, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels), &bitmap), Ok);
  UINT count = 0, size = 0;
  GdipGetImageEncodersSize(&count, &size);
  std::vector<uint8_t> list(size);
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(list.data());
  GdipGetImageEncoders(count, size, encoders);
  EXPECT_EQ(GdipSaveImageToFile(bitmap, (wide + L"\\t.png").c_str(), &encoders[count - 1].Clsid, nullptr), Ok);
  GdipDisposeImage(bitmap);
  bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile((wide + L"\\t.png").c_str(), &bitmap), Ok);
  UINT width = 0;
  if (bitmap) GdipGetImageWidth(bitmap, &width);
  EXPECT_EQ(width, 3u);
  if (bitmap) GdipDisposeImage(bitmap);
  GdiplusShutdown(token);

  EXPECT_TRUE(DeleteFileW((wide + L"\\h.png").c_str()));
  EXPECT_TRUE(DeleteFileW((wide + L"\\t.png").c_str()));
  EXPECT_EQ(LongEntries(deep), (std::set<std::string>{"made"}));
}

}  // namespace
