// The file system's edge: a Windows path resolved to a folder descriptor and a name in it
// for the *at() calls, so paths of any length work, and the Win32 error each errno value
// stands for.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <string>

#include <windows.h>

namespace compat {

// The path after the extended form's prefix "\\?\" (the path itself without one); null for
// the extended form of a network share, "\\?\UNC\..." in any case.
const wchar_t* WithoutExtendedPrefix(const wchar_t* path);

// What GetFileType reports for a file of this mode (st_mode): FILE_TYPE_DISK for a regular
// file, _CHAR for a character device, _PIPE for a FIFO or a socket, _UNKNOWN otherwise.
DWORD FileTypeOfMode(mode_t mode);

// Whole transfers on a descriptor, again after an interrupted call and after a short one.
// Each returns the bytes it moved and leaves in *error 0, or the errno value of the call
// that failed. WriteWhole writes all count bytes (a write that writes nothing fails with
// ENOSPC); ReadWhole reads until count bytes or the end of the file.
size_t WriteWhole(int fd, const void* data, size_t count, int* error);
size_t ReadWhole(int fd, void* data, size_t count, int* error);

// The Win32 code for a failed POSIX call's errno.
DWORD ErrorFromErrno(int error);
// Sets the calling thread's last error from errno value error; returns FALSE.
BOOL FailWithErrno(int error);

// A path as the *at() calls take it. A path shorter than PATH_MAX stays whole, relative to
// the current folder (at() is AT_FDCWD); a longer one has its folder opened one chunk of
// whole components below PATH_MAX at a time, and name() is the last component. Every
// folder on the way is looked up as the kernel would (links followed, ".." allowed).
class AtPath {
 public:
  AtPath() = default;
  ~AtPath();
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;

  // Maps the wide path (UnixPath) and resolves it; false with the last error set when the
  // path holds what no name can (ERROR_INVALID_NAME), names a network share in the
  // extended form (ERROR_BAD_PATHNAME) or a folder on the way cannot be opened. The
  // extended form's prefix "\\?\" is dropped: the rest is the path.
  bool Resolve(const wchar_t* path);
  bool ResolveUnix(std::string path);

  int at() const { return at_; }
  const char* name() const { return name_.c_str(); }
  // The last error for a call on this path that failed with errno error: a missing name
  // whose folder is missing too is ERROR_PATH_NOT_FOUND, as on Windows.
  DWORD ErrorFor(int error) const;
  BOOL Fail(int error) const;

 private:
  int at_ = AT_FDCWD;
  std::string name_;
};

}  // namespace compat
