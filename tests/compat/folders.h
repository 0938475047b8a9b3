// Folders for the file tests: a temporary folder removed whole at the end, folders nested
// past PATH_MAX, and listings taken straight from the file system.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text.h"

// The wide path the program would use for a folder the file system names by bytes.
inline std::wstring Wide(const std::string& unixPath) {
  std::wstring wide = compat::WideFromUnix(unixPath);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// Names of a folder as the file system holds them (without "." and "..").
inline std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A folder of its own, removed with all it holds at the end.
class TempFolder {
 public:
  // The path is the real one (no link on the way), as the kernel reports it.
  TempFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/plenwick-files-XXXXXX";
    if (mkdtemp(pattern.data())) {
      char* real = realpath(pattern.c_str(), nullptr);
      path_ = real ? real : pattern;
      free(real);
    }
  }
  ~TempFolder() {
    if (!path_.empty()) Remove(AT_FDCWD, path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  // Removes through descriptors, so folders nested past PATH_MAX go too.
  static void Remove(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fchmod(fd, 0700);
      if (DIR* d = fdopendir(fd)) {
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
          if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
        for (const std::string& n : names) {
          if (unlinkat(dirfd(d), n.c_str(), 0) != 0) Remove(dirfd(d), n.c_str());
        }
        closedir(d);
      } else {
        close(fd);
      }
    }
    unlinkat(at, name, AT_REMOVEDIR);
  }
  std::string path_;
};

inline void MakeFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

// Opens a folder of any length by descriptors, PATH_MAX at a time (-1 on failure).
inline int OpenLongFolder(const std::string& path) {
  int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t at = 1;
  while (fd >= 0 && at < path.size()) {
    size_t end = path.size();
    if (end - at >= PATH_MAX) end = path.rfind('/', at + PATH_MAX - 1);
    const int next =
        openat(fd, path.substr(at, end - at).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    at = end + 1;
  }
  return fd;
}

// Folders of 200-byte names nested below root until the path is longer than bytes.
inline std::string MakeLongFolder(const std::string& root, size_t bytes) {
  std::string path = root;
  int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const std::string name(200, 'd');
  while (fd >= 0 && path.size() <= bytes) {
    if (mkdirat(fd, name.c_str(), 0755) != 0) return "";
    const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    path += "/" + name;
  }
  if (fd < 0) return "";
  close(fd);
  return path;
}

inline std::set<std::string> LongEntries(const std::string& folder) {
  std::set<std::string> names;
  const int at = OpenLongFolder(folder);
  const int fd = at < 0 ? -1 : openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at >= 0) close(at);
  if (DIR* d = fd < 0 ? nullptr : fdopendir(fd)) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}
