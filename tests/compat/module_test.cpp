// The executable's own path and command line, from folders that challenge them: a
// backslash and a non-UTF-8 byte in a folder's name, and a folder deeper than the kernel
// can name in one path.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "tests/compat/folders.h"
#include "win32/compat.h"
#include "windows.h"

namespace {

// Copies the probe program into folder (opened by descriptors, of any length).
bool PlaceProbe(const std::string& folder) {
  std::ifstream in(COMPAT_PATH_PROBE, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int at = OpenLongFolder(folder);
  if (at < 0 || program.empty()) return false;
  const int fd = openat(at, "probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  close(at);
  if (fd < 0) return false;
  const bool ok = write(fd, program.data(), program.size()) == ssize_t(program.size());
  return close(fd) == 0 && ok;
}

// Runs folder/probe from inside folder as argument 0 says, and returns its fields.
std::vector<std::string> RunProbe(const std::string& folder, const std::string& argument0,
                                  const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  const int at = OpenLongFolder(folder);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    if (at < 0 || fchdir(at) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argument0.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("./probe", argv.data());
    _exit(127);
  }
  if (at >= 0) close(at);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
    fields.push_back(text.substr(at, end - at));
  return fields;
}

const std::vector<std::string> Arguments = {"caf\xE9.png", "a\\b", "/p", "two words", "q\"uote"};

TEST(Module, PathAndArgumentsKeepEveryByteOfTheirFolder) {
  TempFolder temp;
  const std::string folder = temp.path() + "/bs\\dir \xE9";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_TRUE(PlaceProbe(folder));
  const std::vector<std::string> fields = RunProbe(folder, folder + "/probe", Arguments);
  ASSERT_EQ(fields.size(), 3 + 1 + Arguments.size());
  EXPECT_EQ(fields[2], folder + "/probe");
  EXPECT_EQ(fields[0], std::to_string(compat::WideFromUnix(folder + "/probe").size()));
  EXPECT_EQ(fields[3], fields[2]);  // argument 0 is the same path
  for (size_t i = 0; i < Arguments.size(); ++i) EXPECT_EQ(fields[4 + i], Arguments[i]);
}

TEST(Module, BeyondWhatTheKernelCanNameTheStartFolderGivesThePath) {
  TempFolder temp;
  const std::string deep = MakeLongFolder(temp.path(), 4200);
  ASSERT_FALSE(deep.empty());
  ASSERT_TRUE(PlaceProbe(deep));
  // Started by a relative path, as a shell does from the current folder.
  std::vector<std::string> fields = RunProbe(deep, "./probe", Arguments);
  ASSERT_EQ(fields.size(), 3 + 1 + Arguments.size());
  EXPECT_EQ(fields[2], deep + "/probe");
  EXPECT_EQ(fields[3], deep + "/probe");
  EXPECT_EQ(fields[4], Arguments[0]);
  // Started by a bare name (found on PATH): there is no way to the folder, and no path is
  // made up for it.
  fields = RunProbe(deep, "probe", {});
  ASSERT_GE(fields.size(), 3u);
  EXPECT_EQ(fields[0], "0");
  EXPECT_NE(fields[1], "0");
  EXPECT_EQ(fields[2], "");
}

TEST(Module, ASmallBufferIsFilledTruncatedAndReported) {
  const std::wstring path = CompatExecutablePath();
  ASSERT_GT(path.size(), 4u);
  std::vector<wchar_t> buffer(path.size() + 1, L'#');
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())), DWORD(path.size()));
  EXPECT_EQ(std::wstring(buffer.data()), path);
  std::fill(buffer.begin(), buffer.end(), L'#');
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), 4), 4u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(buffer.data()), path.substr(0, 3));
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), DWORD(path.size())), DWORD(path.size()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer.data(), DWORD(buffer.size())),
            DWORD(path.size()));
}

}  // namespace
