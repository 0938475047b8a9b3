// Files and folders through the wide API: every name a Linux folder can hold, paths of any
// length, file handles and the reasons a call gives for failing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "paths.h"
#include "tests/compat/folders.h"
#include "gdiplus.h"
#include "shlwapi.h"
#include "text.h"
#include "windows.h"

namespace {

// Runs the Windows file calls on real files in a temporary folder and checks them from two sides:
// the call's own result and last error, and what POSIX calls then find on the disk. Paths are
// mostly built as bytes and widened for the call, while listed names are mapped back to bytes for
// comparison. Where another process matters, the test forks a child and reaps it with waitpid. The
// last error is read before another file call can replace it.
std::string Content(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[256];
  // A descriptor of -1 skips the loop, so a file that cannot be opened reads as an empty text.
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  if (fd >= 0) close(fd);
  return text;
}

// The caller owns the handle and has to close it. A failure gives INVALID_HANDLE_VALUE and leaves
// the reason in the last error, which the tests read next.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool Write(HANDLE file, const std::string& text) {
  DWORD wrote = 0;
  // A call that succeeds but writes fewer bytes than asked counts as a failure too.
  return WriteFile(file, text.data(), DWORD(text.size()), &wrote, nullptr) && wrote == text.size();
}

// What a search of pattern lists: each entry's name and size, in the order found.
std::vector<std::pair<std::wstring, DWORD>> Listed(const std::wstring& pattern) {
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  // A search that fails outright gives the same empty list as one without matches, so a test that
  // cares about the reason calls FindFirstFileW itself.
  if (find == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileW has already filled in the first entry, hence the test at the end of the loop.
  // The size is the low 32 bits, which is enough for files of a few bytes.
  do entries.emplace_back(entry.cFileName, entry.nFileSizeLow);
  while (FindNextFileW(find, &entry));
  FindClose(find);
  return entries;
}

// DeleteFileW's result and last error in another process.
std::pair<BOOL, DWORD> DeleteInAnotherProcess(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) return {FALSE, 0};
  const pid_t child = fork();
  if (child == 0) {
    const BOOL done = DeleteFileW(Wide(path).c_str());
    // The last error belongs to the child, so it travels through the pipe together with the
    // result.
    const DWORD result[2] = {DWORD(done), GetLastError()};
    // _exit leaves without running the exit handlers and stream flushes the child inherited from
    // the test program.
    _exit(write(out[1], result, sizeof result) == sizeof result ? 0 : 1);
  }
  // With the parent's writing end closed, a child that dies before it writes ends the read below
  // instead of leaving it waiting for good.
  close(out[1]);
  // 2 is neither TRUE nor FALSE, so a child that sent nothing cannot pass for either answer.
  DWORD result[2] = {2, 0};
  EXPECT_EQ(read(out[0], result, sizeof result), ssize_t(sizeof result));
  close(out[0]);
  waitpid(child, nullptr, 0);
  return {BOOL(result[0]), result[1]};
}

// Runs call in a child process; its exit code, or -1 when it did not end within seconds.
template <typename Call>
int RunsWithin(int seconds, Call call) {
  const pid_t child = fork();
  // The child's exit status is what call returns, so call should give a small number from 0 to
  // 255.
  if (child == 0) _exit(call());
  // Polls every 10 ms: a limit of 10 seconds makes 1000 rounds.
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    // WNOHANG returns at once while the child still runs. A child ended by a signal gives -2,
    // which keeps a crash apart from a timeout.
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(10000);
  }
  // A child stuck inside an open cannot end by itself. SIGKILL cannot be caught or ignored, so the
  // waitpid after it returns and leaves no zombie.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// Keeps GDI+ started for the length of one test, since the bitmap calls need a running library.
// Load goes through the flat API, which returns a status and leaves the finer reason in the last
// error.
class CodecFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }
  // GdipCreateBitmapFromFile's status, and the last error it leaves.
  static std::pair<Gdiplus::Status, DWORD> Load(const std::string& path) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    // Cleared first, so a code left by an earlier call cannot pass for this load's reason.
    SetLastError(ERROR_SUCCESS);
    const Gdiplus::Status status =
        Gdiplus::DllExports::GdipCreateBitmapFromFile(Wide(path).c_str(), &bitmap);
    // Taken before the bitmap is disposed of, because that call may change the last error.
    const DWORD error = GetLastError();
    if (bitmap) Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return {status, error};
  }
  ULONG_PTR token_ = 0;
};

TEST_F(CodecFiles, AFifoNamedLikeAPictureIsRefusedAtOnce) {
  TempFolder temp;
  const std::string fifo = temp.path() + "/x.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO to read normally waits for a writer, and none ever comes here. The load
  // therefore runs in a child: 0 means refused, 1 means loaded, and -1 would mean it hung.
  EXPECT_EQ(RunsWithin(10, [&] { return Load(fifo).first == Gdiplus::Ok ? 1 : 0; }), 0);
}

TEST_F(CodecFiles, AFailedLoadLeavesTheReasonInTheLastError) {
  TempFolder temp;
  const std::string folder = temp.path();
  ASSERT_EQ(mkfifo((folder + "/fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((folder + "/folder.png").c_str(), 0755), 0);
  MakeFile(folder + "/text.png", "no picture at all");
  const int big = open((folder + "/big.png").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(big, 0);
  // 2^32 bytes is one more than a 32-bit size can express.
  ASSERT_EQ(ftruncate(big, off_t(1) << 32), 0);  // sparse: takes no room
  close(big);
  // A missing last component gives "file not found"; a missing folder, or a file used as a folder,
  // gives "path not found". The last row's name has 256 + 4 = 260 bytes, past the 255 a Linux name
  // may have.
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {folder + "/missing.png", ERROR_FILE_NOT_FOUND},
      {folder + "/missing/a.png", ERROR_PATH_NOT_FOUND},
      {folder + "/text.png/a.png", ERROR_PATH_NOT_FOUND},
      {folder + "/folder.png", ERROR_ACCESS_DENIED},
      {folder + "/fifo.png", ERROR_BAD_FILE_TYPE},
      {folder + "/big.png", ERROR_FILE_TOO_LARGE},
      {folder + "/text.png", ERROR_INVALID_DATA},
      {folder + "/" + std::string(256, 'n') + ".png", ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    const auto [status, error] = Load(c.path);
    EXPECT_NE(status, Gdiplus::Ok) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // The loader asks whether the file exists first; that leaves the same reasons.
  EXPECT_FALSE(PathFileExistsW(Wide(folder + "/missing.png").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(PathFileExistsW(Wide(folder + "/missing/a.png").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  Gdiplus::GpBitmap* bitmap = nullptr;
  // U+D800 is half of a surrogate pair and stands for no byte either, so the name cannot be turned
  // into a Unix path.
  EXPECT_NE(Gdiplus::DllExports::GdipCreateBitmapFromFile(L"a\xD800.png", &bitmap), Gdiplus::Ok);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  if (geteuid() != 0) {  // the superuser reads whatever the permissions say
    MakeFile(folder + "/secret.png", "x");
    // With no permission bits left, opening the file fails for its owner as well.
    chmod((folder + "/secret.png").c_str(), 0);
    EXPECT_EQ(Load(folder + "/secret.png").second, DWORD(ERROR_ACCESS_DENIED));
  }
}

std::wstring Reason(DWORD code) {
  wchar_t text[256];
  // The returned count leaves out the final null, and a failure returns 0, so a code without a
  // text comes back as an empty string. The closing "\r\n" is kept.
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 256, nullptr);
  return std::wstring(text, n);
}

TEST(Reasons, EveryCodeTheSubsetGivesHasAShortEnglishReason) {
  EXPECT_EQ(Reason(ERROR_ACCESS_DENIED), L"Access is denied.\r\n");
  EXPECT_EQ(Reason(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified.\r\n");
  EXPECT_EQ(Reason(ERROR_DISK_FULL), L"There is not enough space on the disk.\r\n");
  // Whatever errno a call meets, its code has a text.
  for (int e = 0; e < 134; ++e) {
    // Errno 0 is included, and 133 is the highest number Linux uses on common platforms.
    const DWORD code = compat::ErrorFromErrno(e);
    // The line end alone takes two characters, so a size above 4 asks for some words in front of
    // it.
    EXPECT_GT(Reason(code).size(), 4u) << "errno " << e << " code " << code;
  }
  for (DWORD code :
       {ERROR_INVALID_NAME, ERROR_SHARING_VIOLATION, ERROR_FILE_EXISTS, ERROR_BAD_FILE_TYPE,
        ERROR_FILE_TOO_LARGE, ERROR_INVALID_DATA, ERROR_INSUFFICIENT_BUFFER, ERROR_NO_MORE_FILES,
        ERROR_ALREADY_EXISTS, ERROR_BAD_PATHNAME})
    EXPECT_GT(Reason(code).size(), 4u) << code;
  // An unknown code, and a buffer too small for the text.
  wchar_t text[8];
  // 99999 has no text, which has to show as a count of 0 and its own error code, not as an empty
  // success.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  // "Access is denied." with its line end is 19 characters and needs 20 with the null. Eight are
  // too few, and the call fails instead of cutting the text.
  EXPECT_EQ(
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, text, 8, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Allocated for the caller, released with LocalFree.
  LPWSTR allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer to
  // fill in, hence the cast. The size is then the least to allocate, and 0 sets no minimum.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, ERROR_SHARING_VIOLATION, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            DWORD(Reason(ERROR_SHARING_VIOLATION).size()));
  // Stops here on failure, since building a wstring from a null pointer is undefined.
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated), Reason(ERROR_SHARING_VIOLATION));
  LocalFree(allocated);
}

// Names that Linux folders hold and Windows would not: each comes back from the listing as
// a wide name that maps back to the same bytes and holds no separator.
const std::vector<std::string>& HostileNames() {
  // Built once, so the reference stays valid and the order stays fixed; a test uses the index to
  // give each file its content. The longest names have 255 bytes, the most a Linux file system
  // commonly allows.
  static const std::vector<std::string> names = {
      "with space.png",
      "quote\"d 'single'.png",
      "new\nline.png",
      "caf\xE9.png",      // Latin-1, not UTF-8
      "caf\xC3\xA9.png",  // the same name in UTF-8
      "back\\slash.png",
      "..\\..\\x.png",
      "..\\Input\\a.png",
      "\xC0\xAF..\xC0\xAFup.png",      // overlong '/'
      "\xED\xB2\x80.png",              // the UTF-8 of U+DC80, an escape code point
      "\xEF\x81\x9C.png",              // the UTF-8 of U+F05C, the backslash stand-in
      "\xE6\xBC\xA2\xE5\xAD\x97.png",  // CJK
      "\xF0\x9F\x98\x80.png",          // emoji
      "Twin.png",
      "twin.png",                         // a case twin
      std::string(251, 'n') + ".png",     // 255 bytes
      std::string(251, '\xFF') + ".png",  // 255 bytes, none of them UTF-8
      std::string(85, '\\'),              // 85 backslashes
  };
  return names;
}

TEST(Names, TheMappingKeepsEveryByteAndNeverMakesASeparator) {
  // Valid UTF-8 is decoded, and a byte that is not becomes 0xDC00 plus its value: E9 gives DCE9. A
  // backslash becomes U+F05C. A name that already holds the UTF-8 of U+F05C or of U+DC80 is
  // escaped byte by byte, since decoding it would give two different names the same wide form.
  struct Case {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"caf\xE9", L"caf\xDCE9"},
      {"a\\b",
       L"a\xF05C"
       L"b"},
      {"\xC0\xAF", L"\xDCC0\xDCAF"},
      {"\xEF\x81\x9C", L"\xDCEF\xDC81\xDC9C"},
      {"\xED\xB2\x80", L"\xDCED\xDCB2\xDC80"},
      {"\xE6\xBC\xA2/x", L"\u6F22/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compat::WideFromUnix(c.bytes), c.wide) << c.bytes;
    std::string back;
    // The way back has to restore the exact bytes; otherwise a listed file could not be opened
    // again.
    ASSERT_TRUE(compat::UnixPath(c.wide.c_str(), &back));
    EXPECT_EQ(back, c.bytes);
  }
  // A failed conversion must leave the output as it was, and this text would show a partial write.
  std::string out = "untouched";
  EXPECT_FALSE(compat::UnixPath(L"a\xD800", &out));
  // Escapes stand for the bytes 0x80 to 0xFF, so they run from U+DC80 to U+DCFF. U+DC7F would mean
  // a plain ASCII byte, which needs no escape, and is refused.
  EXPECT_FALSE(compat::UnixPath(L"a\xDC7F", &out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(compat::UnixPath(L"\\a\\b", &out));
  EXPECT_EQ(out, "/a/b");
}

TEST(Names, EveryNameIsListedOpenedRenamedAndDeletedUnderItsOwnBytes) {
  // root/Input holds the names; root/a and root's parent must stay as they were.
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  // The parent watched is a folder of the test's own: tests running at once change /tmp.
  const std::string root = temp.path() + "/root";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  const std::string input = root + "/Input";
  ASSERT_EQ(mkdir(input.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
  // The control file. Were the backslashes in "..\Input\a.png" taken as separators, that name
  // would lead exactly here.
  MakeFile(input + "/a.png", "keep");
  const std::string parent = root.substr(0, root.rfind('/'));
  // "..\..\x.png" read as a path from Input would land in this folder, so its entries are compared
  // again at the end.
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
    // The search lists the folder itself and its parent as well, and neither is one of the names
    // made above.
    if (name == L"." || name == L"..") continue;
    EXPECT_EQ(name.find_first_of(L"\\/"), std::wstring::npos) << compat::ToUtf8(name.c_str());
    listed.push_back(name);
  } while (FindNextFileW(find, &entry));
  // Tells a listing that came to its end from one that broke off. It is read before FindClose,
  // which may set a code of its own.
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
  // The sets compared above would hide a name listed twice; the plain count does not.
  ASSERT_EQ(listed.size(), expected.size());

  // Renamed into a folder made through the wide API, found there, then deleted.
  ASSERT_TRUE(CreateDirectoryW((Wide(input) + L"\\moved").c_str(), nullptr));
  for (const std::wstring& name : listed) {
    if (name == L"a.png") continue;
    const std::wstring from = Wide(input) + L"\\" + name;
    const std::wstring to = Wide(input) + L"\\moved\\" + name;
    EXPECT_TRUE(PathFileExistsW(from.c_str())) << compat::ToUtf8(name.c_str());
    // Both twins "Twin.png" and "twin.png" must arrive. A rename that ignored case would replace
    // one with the other, and the comparison of entries below would miss it.
    EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        << compat::ToUtf8(name.c_str());
    EXPECT_NE(GetFileAttributesW(to.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Compared as bytes straight from the disk, so a name changed on its way through the wide form
  // shows up here.
  EXPECT_EQ(Entries(input + "/moved"),
            std::set<std::string>(HostileNames().begin(), HostileNames().end()));
  EXPECT_EQ(Entries(input), (std::set<std::string>{"a.png", "moved"}));
  for (const std::wstring& name : listed) {
    if (name == L"a.png") continue;
    EXPECT_TRUE(DeleteFileW((Wide(input) + L"\\moved\\" + name).c_str()))
        << compat::ToUtf8(name.c_str());
  }
  EXPECT_TRUE(Entries(input + "/moved").empty());

  // Nothing was made, moved or removed anywhere else.
  EXPECT_EQ(Entries(root), (std::set<std::string>{"Input", "a"}));
  EXPECT_TRUE(Entries(root + "/a").empty());
  EXPECT_EQ(Entries(parent), parentBefore);
  struct stat info;
  ASSERT_EQ(stat((input + "/a.png").c_str(), &info), 0);
  // Still the four bytes of "keep". Had a hostile name been followed as a path, this file would
  // hold a longer "file N" text or be gone.
  EXPECT_EQ(info.st_size, 4);
}

TEST(FileHandles, CreateNewNeverTruncatesNorFollowsALink) {
  TempFolder temp;
  const std::string folder = temp.path();
  MakeFile(folder + "/there.png", "precious");
  MakeFile(folder + "/victim", "root's own");
  ASSERT_EQ(symlink((folder + "/victim").c_str(), (folder + "/link.png").c_str()), 0);
  // The link's target does not exist, yet the link's own name is taken.
  ASSERT_EQ(symlink((folder + "/nowhere").c_str(), (folder + "/dangling.png").c_str()), 0);
  for (const char* name : {"/there.png", "/link.png", "/dangling.png"}) {
    SetLastError(ERROR_SUCCESS);
    // CREATE_NEW goes by the name and not by what a link leads to, so the dangling link is refused
    // as well. Following it would create a file somewhere else.
    EXPECT_EQ(Open(folder + name, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS)) << name;
  }
  EXPECT_EQ(Content(folder + "/there.png"), "precious");
  EXPECT_EQ(Content(folder + "/victim"), "root's own");
  // "nowhere" is absent: the refused call made nothing at the end of the dangling link.
  EXPECT_EQ(Entries(folder),
            (std::set<std::string>{"there.png", "victim", "link.png", "dangling.png"}));

  HANDLE file = Open(folder + "/new.png", GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(file, "tile "));
  // The second write continues where the first ended, as the handle keeps its position.
  EXPECT_TRUE(Write(file, "bytes"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Content(folder + "/new.png"), "tile bytes");
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));

  // CREATE_ALWAYS replaces the content and says the file was there; OPEN_EXISTING reads.
  file = Open(folder + "/new.png", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // An error code after a successful call: the handle is valid, and the code merely tells that a
  // file was replaced.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Five bytes over the earlier ten: if the old content were not cut off first, the read below
  // would return "shortbytes".
  EXPECT_TRUE(Write(file, "short"));
  CloseHandle(file);
  file = Open(folder + "/new.png", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "short");
  // At the end of the file a read still succeeds and reports 0 bytes, so callers have to look at
  // the count and not at the result alone.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);
  DWORD wrote = 0;
  EXPECT_FALSE(WriteFile(file, "x", 1, &wrote, nullptr));  // opened for reading only
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(file);

  // CREATE_ALWAYS goes where a link points, as on Windows, even when nothing is there yet.
  file = Open(folder + "/dangling.png", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // The link's target now exists, made by opening the link.
  EXPECT_EQ(Entries(folder).count("nowhere"), 1u);

  EXPECT_EQ(Open(folder + "/missing.png", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open(folder + "/missing/x.png", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(FileHandles, OnlyRegularFilesOpenAndNothingBlocks) {
  TempFolder temp;
  const std::string folder = temp.path();
  ASSERT_EQ(mkfifo((folder + "/x.png").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((folder + "/dir.png").c_str(), 0755), 0);
  // The calls run in the test process itself, so an open that waited for the FIFO's other end
  // would hang the whole run. A folder is reported as access denied, while a FIFO or a device is a
  // bad file type.
  struct Case {
    std::string path;
    DWORD access, disposition, error;
  } cases[] = {
      {folder + "/x.png", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_FILE_TYPE},
      {folder + "/x.png", GENERIC_WRITE, OPEN_EXISTING, ERROR_BAD_FILE_TYPE},
      {folder + "/x.png", GENERIC_WRITE, CREATE_ALWAYS, ERROR_BAD_FILE_TYPE},
      {"/dev/null", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_FILE_TYPE},
      {folder + "/dir.png", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {folder + "/dir.png", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.path, c.access, FILE_SHARE_READ, c.disposition), INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.access;
  }
}

// What a handle reaches, as GetFileType tells it: every handle CreateFileW gives is a disk
// file; the rule for the other kinds is checked on what the kernel reports for them.
TEST(FileHandles, GetFileTypeTellsDiskFilesFromDevicesAndPipes) {
  TempFolder temp;
  MakeFile(temp.path() + "/f.png", "x");
  HANDLE file = Open(temp.path() + "/f.png", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A stale code set on purpose. FILE_TYPE_UNKNOWN can be an answer or a failure, and callers tell
  // them apart by the last error, so a success has to reset it.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(GetFileType(file), DWORD(FILE_TYPE_DISK));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(file));
  for (HANDLE none : {INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
    SetLastError(ERROR_SUCCESS);
    // The same type as a genuine unknown, so the invalid handle code is what marks the failure.
    EXPECT_EQ(GetFileType(none), DWORD(FILE_TYPE_UNKNOWN));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }

  int pipeEnds[2], socketEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int folder = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int regular = open((temp.path() + "/f.png").c_str(), O_RDONLY | O_CLOEXEC);
  // CreateFileW refuses these other kinds, so plain descriptors are opened and the mode from fstat
  // goes through the rule directly. A socket counts as a pipe, and a folder as unknown.
  struct Case {
    const char* what;
    int fd;
    DWORD type;
  } cases[] = {
      {"regular file", regular, FILE_TYPE_DISK}, {"character device", null, FILE_TYPE_CHAR},
      {"pipe", pipeEnds[0], FILE_TYPE_PIPE},     {"socket", socketEnds[0], FILE_TYPE_PIPE},
      {"folder", folder, FILE_TYPE_UNKNOWN},
  };
  for (const Case& c : cases) {
    struct stat info;
    ASSERT_EQ(fstat(c.fd, &info), 0) << c.what;
    EXPECT_EQ(compat::FileTypeOfMode(info.st_mode), c.type) << c.what;
  }
  // Checked from mode bits alone, without a block device or a link on the disk.
  EXPECT_EQ(compat::FileTypeOfMode(S_IFBLK | 0600), DWORD(FILE_TYPE_UNKNOWN));
  EXPECT_EQ(compat::FileTypeOfMode(S_IFLNK | 0777), DWORD(FILE_TYPE_UNKNOWN));
  for (int fd : {pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], null, folder, regular})
    close(fd);
}

TEST(FileHandles, AFileOpenWithoutShareDeleteCannotBeDeleted) {
  TempFolder temp;
  const std::string folder = temp.path();
  // Sharing reading but not deletion is what protects the file in the checks that follow.
  HANDLE file = Open(folder + "/run.partial", GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(file, "half"));
  EXPECT_FALSE(DeleteFileW(Wide(folder + "/run.partial").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  // The protection has to reach beyond the process that holds the handle, so the same deletion is
  // tried from a child.
  EXPECT_EQ(DeleteInAnotherProcess(folder + "/run.partial"),
            std::make_pair(FALSE, DWORD(ERROR_SHARING_VIOLATION)));
  // Another handle may read it meanwhile.
  HANDLE reader = Open(folder + "/run.partial", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // Renamed while open, the file keeps its protection under the new name.
  EXPECT_TRUE(MoveFileExW(Wide(folder + "/run.partial").c_str(), Wide(folder + "/tile.png").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  // The handle belongs to the file and not to its name, so writing goes on after the rename, and
  // both parts end up in tile.png.
  EXPECT_TRUE(Write(file, " more"));
  EXPECT_EQ(DeleteInAnotherProcess(folder + "/tile.png"),
            std::make_pair(FALSE, DWORD(ERROR_SHARING_VIOLATION)));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Content(folder + "/tile.png"), "half more");

  // Closed, or never protected, or left over and unreadable, or a link: removed.
  file = Open(folder + "/shared.partial", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
              CREATE_NEW);
  // Opened with FILE_SHARE_DELETE, so the deletion below succeeds while the handle is still open.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeleteFileW(Wide(folder + "/shared.partial").c_str()));
  CloseHandle(file);
  MakeFile(folder + "/locked.partial", "x");
  // Removing a name needs write permission on the folder and none on the file, so a leftover that
  // cannot be opened must not block a clean-up.
  chmod((folder + "/locked.partial").c_str(), 0);
  MakeFile(folder + "/target", "kept");
  ASSERT_EQ(symlink((folder + "/target").c_str(), (folder + "/link.partial").c_str()), 0);
  EXPECT_EQ(DeleteInAnotherProcess(folder + "/tile.png").first, TRUE);
  EXPECT_TRUE(DeleteFileW(Wide(folder + "/locked.partial").c_str()));
  // The link goes and its target stays, as the last two checks confirm.
  EXPECT_TRUE(DeleteFileW(Wide(folder + "/link.partial").c_str()));
  EXPECT_EQ(Entries(folder), (std::set<std::string>{"target"}));
  EXPECT_EQ(Content(folder + "/target"), "kept");
}

// A rename does not replace a file that a handle without FILE_SHARE_DELETE holds open, nor a
// read-only one (its attributes say so): Windows denies both. Once the handle is closed, or
// a handle that shares deletion is all there is, the file is replaced.
TEST(FileHandles, AHeldOrReadOnlyFileIsNotReplaced) {
  TempFolder temp;
  const std::string folder = temp.path();
  const std::wstring tile = Wide(folder + "/tile.png"), partial = Wide(folder + "/t.partial");
  MakeFile(folder + "/tile.png", "old");
  // Sharing reading and writing does not help: without FILE_SHARE_DELETE the rename is refused
  // just as with no sharing at all.
  struct Hold {
    DWORD share;
    bool replaced;
  } holds[] = {{0, false}, {FILE_SHARE_READ | FILE_SHARE_WRITE, false}, {FILE_SHARE_DELETE, true}};
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.share);
    MakeFile(folder + "/t.partial", "new");
    HANDLE held = Open(folder + "/tile.png", GENERIC_READ, hold.share, OPEN_EXISTING);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING),
              hold.replaced ? TRUE : FALSE);
    if (!hold.replaced) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
      EXPECT_EQ(Content(folder + "/tile.png"), "old");
      // The file is not marked read-only, so the refusal came from the open handle and not from
      // the attribute.
      EXPECT_EQ(GetFileAttributesW(tile.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }
    CloseHandle(held);
    if (!hold.replaced) {
      // The same rename, now with the handle closed; the refused attempt must have left the
      // partial file in place for it.
      EXPECT_TRUE(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    EXPECT_EQ(Content(folder + "/tile.png"), "new");
    // Puts "old" back, so the next round cannot mistake the "new" of this one for its own result.
    unlink((folder + "/tile.png").c_str());
    MakeFile(folder + "/tile.png", "old");
  }
  // Held by another process the same way.
  MakeFile(folder + "/t.partial", "new");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    HANDLE held = Open(folder + "/tile.png", GENERIC_READ, 0, OPEN_EXISTING);
    // Sent after the open, so the parent tries its rename while the file is really held. 'n'
    // reports that the child could not open it.
    char c = held != INVALID_HANDLE_VALUE ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Keeps the handle open until the parent kills this process.
    pause();
    _exit(0);
  }
  char c = 0;
  // Waits for the child's hold; without this the rename could come first and succeed.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  kill(holder, SIGKILL);
  // Once the child is gone the system has closed its descriptors, which ends the hold without any
  // CloseHandle.
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING));

  // Read-only: refused, whoever may write the folder; replaced once it may be written.
  MakeFile(folder + "/t.partial", "newer");
  ASSERT_EQ(chmod((folder + "/tile.png").c_str(), 0444), 0);
  EXPECT_EQ(GetFileAttributesW(tile.c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD(FILE_ATTRIBUTE_READONLY));
  // A rename on Linux asks for permission on the folder alone and would succeed here, so the
  // refusal comes from honouring the attribute.
  EXPECT_FALSE(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Content(folder + "/tile.png"), "new");
  ASSERT_EQ(chmod((folder + "/tile.png").c_str(), 0644), 0);
  EXPECT_TRUE(MoveFileExW(partial.c_str(), tile.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Content(folder + "/tile.png"), "newer");
  // The partial name is gone: the last rename took it along, and nothing else was left behind.
  EXPECT_EQ(Entries(folder), (std::set<std::string>{"tile.png"}));
}

// One run writes its temporary file and renames it while a second run keeps removing
// leftovers of that name: the writer's file is never taken from under it.
TEST(FileHandles, ARunsOpenFileSurvivesAnotherRunsCleanUp) {
  TempFolder temp;
  const std::string partial = temp.path() + "/t.partial";
  // Several cleaners without a pause, so one of them meets every moment of the writer's.
  pid_t cleaners[4];
  for (pid_t& cleaner : cleaners) {
    cleaner = fork();
    if (cleaner == 0)
      for (;;) DeleteFileW(Wide(partial).c_str());
  }
  int failures = 0;
  // Stops at the first failure, so one fault is not reported a thousand times.
  for (int i = 0; i < 1000 && failures == 0; ++i) {
    HANDLE file = Open(partial, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
      // A name that is still taken is no fault and skips the round. Any other reason for not
      // opening is a failure.
      if (GetLastError() != ERROR_FILE_EXISTS)
        ADD_FAILURE() << "open " << GetLastError() << " at " << i, ++failures;
      continue;
    }
    if (!Write(file, "tile"))
      ADD_FAILURE() << "write " << GetLastError() << " at " << i, ++failures;
    // Renamed while still open: closing first would leave a moment in which a cleaner could delete
    // the finished file under its temporary name.
    if (!MoveFileExW(Wide(partial).c_str(), Wide(temp.path() + "/t.png").c_str(),
                     MOVEFILE_REPLACE_EXISTING))
      ADD_FAILURE() << "move " << GetLastError() << " at " << i, ++failures;
    CloseHandle(file);
  }
  for (pid_t cleaner : cleaners) {
    kill(cleaner, SIGKILL);
    waitpid(cleaner, nullptr, 0);
  }
  EXPECT_EQ(failures, 0);
  // Shows that at least one round went all the way through, not just that none failed.
  EXPECT_EQ(Content(temp.path() + "/t.png"), "tile");
}

// The extended form "\\?\<path>" names what <path> names, for every call: a full path, a
// path past PATH_MAX, and a drive's form (which here is a folder "C:" of the current one).
// The extended form of a network share is refused, and nothing is made for it.
TEST(LongPaths, TheExtendedFormNamesTheSameFile) {
  TempFolder temp;
  // getcwd allocates the text itself when given a null pointer, so it is freed at the end, after
  // the test has changed back.
  char* start = getcwd(nullptr, 0);
  ASSERT_NE(start, nullptr);
  // A drive path such as "C:\x" is relative here, so the folder "C:" has to lie in the current
  // one.
  ASSERT_EQ(chdir(temp.path().c_str()), 0);
  ASSERT_EQ(mkdir("C:", 0755), 0);
  ASSERT_EQ(mkdir("full", 0755), 0);
  // 5000 bytes are more than Linux's PATH_MAX of 4096, so no single system call accepts this path
  // whole.
  const std::string deep = MakeLongFolder(temp.path() + "/C:", 5000);
  ASSERT_FALSE(deep.empty());
  struct Case {
    const char* what;
    // For the drive row, the length of the temporary path plus 3 skips "/C:" as well, and "C:" is
    // put back in front. That gives the same folder named from the current one.
    std::wstring plain;  // as the program names it
    std::string folder;  // as the file system does
  } cases[] = {
      {"full path", Wide(temp.path() + "/full"), temp.path() + "/full"},
      {"past PATH_MAX", Wide(deep), deep},
      {"drive", L"C:" + Wide(deep.substr(temp.path().size() + 3)), deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files are made through one form and looked for through the other, which shows that both lead
    // to the same place.
    const std::wstring plain = c.plain, extended = L"\\\\?\\" + c.plain;
    EXPECT_TRUE(CreateDirectoryW((extended + L"\\made").c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesW((extended + L"\\made").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    HANDLE file = CreateFileW((extended + L"\\made\\a.png").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "extended"));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(PathFileExistsW((plain + L"\\made\\a.png").c_str()));
    // The size 8 is the length of "extended", the text written just before.
    EXPECT_EQ(Listed(extended + L"\\made\\*.png"),
              (std::vector<std::pair<std::wstring, DWORD>>{{L"a.png", 8}}));
    EXPECT_TRUE(MoveFileExW((extended + L"\\made\\a.png").c_str(), (plain + L"\\b.png").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(MoveFileExW((plain + L"\\b.png").c_str(), (extended + L"\\c.png").c_str(), 0));
    file = CreateFileW((extended + L"\\c.png").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char text[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, text, sizeof text, &got, nullptr));
    EXPECT_EQ(std::string(text, got), "extended");
    EXPECT_TRUE(CloseHandle(file));
    // Checked on the disk without the wide calls, which could otherwise agree with each other and
    // still both be wrong.
    EXPECT_EQ(LongEntries(c.folder), (std::set<std::string>{"c.png", "made"}));
    EXPECT_TRUE(DeleteFileW((extended + L"\\c.png").c_str()));
    // The second deletion finds nothing, so the first removed the entry itself.
    EXPECT_FALSE(DeleteFileW((extended + L"\\c.png").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LongEntries(c.folder), (std::set<std::string>{"made"}));
    EXPECT_TRUE(LongEntries(c.folder + "/made").empty());
    const int at = OpenLongFolder(c.folder);
    ASSERT_GE(at, 0);
    // The path is too long for rmdir, so the folder is removed by its short name relative to an
    // open descriptor.
    EXPECT_EQ(unlinkat(at, "made", AT_REMOVEDIR), 0);
    close(at);
  }

  const std::set<std::string> before = Entries(temp.path());
  // The marker is recognised in small letters too, and also when no server follows it.
  for (const wchar_t* share :
       {L"\\\\?\\UNC\\server\\share\\a.png", L"\\\\?\\unc\\server\\a.png", L"\\\\?\\UNC"}) {
    SCOPED_TRACE(compat::ToUtf8(share));
    SetLastError(ERROR_SUCCESS);
    // CREATE_ALWAYS would make a file if the path were taken for an ordinary one, so the
    // comparison of entries after the loop means something.
    EXPECT_EQ(CreateFileW(share, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    EXPECT_FALSE(CreateDirectoryW(share, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    EXPECT_EQ(GetFileAttributesW(share), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    EXPECT_FALSE(DeleteFileW(share));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    EXPECT_FALSE(MoveFileExW(share, L"moved.png", 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    WIN32_FIND_DATAW entry;
    EXPECT_EQ(FindFirstFileW((std::wstring(share) + L"\\*").c_str(), &entry), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
  }
  EXPECT_EQ(Entries(temp.path()), before);
  // Goes back before the temporary folder is cleaned up, so the process does not stay inside a
  // removed folder.
  EXPECT_EQ(chdir(start), 0);
  free(start);
}

TEST(LongPaths, EveryFileCallWorksPastPathMax) {
  TempFolder temp;
  const std::string deep = MakeLongFolder(temp.path(), 5000);
  ASSERT_GT(deep.size(), 5000u);
  const std::wstring wide = Wide(deep);
  const int folder = OpenLongFolder(deep);
  ASSERT_GE(folder, 0);
  // Made relative to the folder's descriptor, because open could not take the full path.
  const int file = openat(folder, "f.png", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "12345", 5), 5);
  close(file);
  close(folder);

  EXPECT_TRUE(CreateDirectoryW((wide + L"\\made").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesW((wide + L"\\made").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(PathFileExistsW((wide + L"\\f.png").c_str()));
  EXPECT_EQ(Listed(wide + L"\\*.png"),
            (std::vector<std::pair<std::wstring, DWORD>>{{L"f.png", 5}}));

  // Without MOVEFILE_REPLACE_EXISTING the target name has to be free, which it is; the move back
  // passes the flag and finds a free name too.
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
  // The stride of 12 is three pixels of four bytes, so two rows use all six values. The bitmap
  // works on this array without copying it, so the array has to outlive it.
  ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 12, PixelFormat32bppARGB,
                                      reinterpret_cast<BYTE*>(pixels), &bitmap),
            Ok);
  UINT count = 0, size = 0;
  GdipGetImageEncodersSize(&count, &size);
  // size counts bytes and not entries: the strings the entries point to follow them in the same
  // block, so the vector must live as long as encoders is used.
  std::vector<uint8_t> list(size);
  auto* encoders = reinterpret_cast<ImageCodecInfo*>(list.data());
  GdipGetImageEncoders(count, size, encoders);
  EXPECT_EQ(
      GdipSaveImageToFile(bitmap, (wide + L"\\t.png").c_str(), &encoders[count - 1].Clsid, nullptr),
      Ok);
  GdipDisposeImage(bitmap);
  // Cleared so that a failed load leaves null and the disposal below does not touch the bitmap
  // already released.
  bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile((wide + L"\\t.png").c_str(), &bitmap), Ok);
  UINT width = 0;
  if (bitmap) GdipGetImageWidth(bitmap, &width);
  // Width 3 shows that the picture really went to the file and back; had the load failed, it would
  // still be 0.
  EXPECT_EQ(width, 3u);
  if (bitmap) GdipDisposeImage(bitmap);
  // Comes after both bitmaps are disposed of, since GDI+ objects must not outlive the library.
  GdiplusShutdown(token);

  HANDLE handle = CreateFileW((wide + L"\\made\\c.png").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(handle, "deep"));
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(LongEntries(deep + "/made"), (std::set<std::string>{"c.png"}));

  EXPECT_TRUE(DeleteFileW((wide + L"\\h.png").c_str()));
  EXPECT_TRUE(DeleteFileW((wide + L"\\t.png").c_str()));
  // "made" stays behind with c.png inside; deleting the two pictures left the folder beside them
  // alone.
  EXPECT_EQ(LongEntries(deep), (std::set<std::string>{"made"}));
}

}  // namespace
