// Paths of any length for the *at() calls, and whole transfers on a descriptor. Needs nothing of compat but the text mapping and
// the last error, so the codec fuzzers link it too.
#include "compat/win32/paths.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>

#include "compat/win32/text.h"

namespace compat {

AtPath::~AtPath() {
  // AT_FDCWD marks that no folder was opened; any other value is a descriptor this object owns.
  if (at_ != AT_FDCWD) ::close(at_);
}

const wchar_t* WithoutExtendedPrefix(const wchar_t* path) {
  if (!path || std::wcsncmp(path, L"\\\\?\\", 4) != 0) return path;
  const wchar_t* rest = path + 4;
  // The tests run left to right and stop at the terminator, so a short rest is not read past its
  // end. "UNC" counts only as a whole component: "\\?\UNCLE" keeps its rest, "UNCLE".
  if (FoldCase(rest[0]) == L'u' && FoldCase(rest[1]) == L'n' && FoldCase(rest[2]) == L'c' &&
      (rest[3] == L'\\' || rest[3] == 0))
    return nullptr;
  return rest;
}

size_t WriteWhole(int fd, const void* data, size_t count, int* error) {
  *error = 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would repeat forever, so it ends the loop with an
    // error of its own.
    if (n <= 0) {
      *error = n == 0 ? ENOSPC : errno;
      break;
    }
    done += size_t(n);
  }
  return done;
}

size_t ReadWhole(int fd, void* data, size_t count, int* error) {
  *error = 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = errno;
    // Zero is the end of the file: *error stays 0, so a short count without an error tells the
    // caller the file ended.
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

DWORD FileTypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

bool AtPath::Resolve(const wchar_t* given) {
  const wchar_t* path = WithoutExtendedPrefix(given);
  // Null from WithoutExtendedPrefix means a share only when given was not null itself; a null
  // given falls through to ERROR_INVALID_PARAMETER below.
  if (given && !path) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  std::string bytes;
  if (!path || !UnixPath(path, &bytes)) {
    SetLastError(path ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return false;
  }
  return ResolveUnix(std::move(bytes));
}

bool AtPath::ResolveUnix(std::string path) {
  if (at_ != AT_FDCWD) ::close(at_);
  // Reset before anything can fail, so that after a failed return the destructor does not close
  // the old descriptor a second time.
  at_ = AT_FDCWD;
  // PATH_MAX counts the terminating zero, hence less than, not equal.
  if (path.size() < PATH_MAX) {
    name_ = std::move(path);
    return true;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t last = path.rfind('/');
  if (last == std::string::npos) {  // one component that long: the call itself refuses it
    name_ = std::move(path);
    return true;
  }
  name_ = path.substr(last + 1);
  const std::string folder = path.substr(0, last);
  size_t at = 0;
  int fd = AT_FDCWD;
  if (path[0] == '/') {
    // O_PATH needs no read permission on the folder, which is enough for a base of *at() calls.
    fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWithErrno(errno);
    while (at < folder.size() && folder[at] == '/') ++at;
  }
  while (at < folder.size()) {
    size_t end = folder.size();
    if (end - at >= PATH_MAX) {
      // With PATH_MAX 4096, at 0 and a folder of 5000 bytes, the search starts at index 4095, so a
      // chunk has at most 4095 bytes and its terminator still fits.
      end = folder.rfind('/', at + PATH_MAX - 1);
      if (end == std::string::npos || end <= at) {  // one component of PATH_MAX or more
        if (fd != AT_FDCWD) ::close(fd);
        return FailWithErrno(ENAMETOOLONG);
      }
    }
    const int next =
        ::openat(fd, folder.substr(at, end - at).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Kept now because close may overwrite errno.
    const int error = errno;
    if (fd != AT_FDCWD) ::close(fd);
    if (next < 0) {
      // A folder on the way is missing (or is no folder): the path cannot be found.
      SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : ErrorFromErrno(error));
      return false;
    }
    fd = next;
    // The slashes after the chunk are skipped too: a next chunk starting with "/" would be
    // absolute, and openat would ignore fd.
    at = end;
    while (at < folder.size() && folder[at] == '/') ++at;
  }
  // The object owns the last folder's descriptor from here on.
  at_ = fd;
  return true;
}

DWORD AtPath::ErrorFor(int error) const {
  if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  if (error != ENOENT) return ErrorFromErrno(error);
  const size_t cut = name_.rfind('/');
  if (cut == std::string::npos) return ERROR_FILE_NOT_FOUND;  // the folder was opened
  struct stat info;
  // "a/b/c" checks "a/b"; "/c" has its only slash at 0 and checks the root, not an empty name.
  const std::string folder = cut == 0 ? "/" : name_.substr(0, cut);
  return ::fstatat(at_, folder.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)
             ? ERROR_FILE_NOT_FOUND
             : ERROR_PATH_NOT_FOUND;
}

BOOL AtPath::Fail(int error) const {
  SetLastError(ErrorFor(error));
  return FALSE;
}

}  // namespace compat
