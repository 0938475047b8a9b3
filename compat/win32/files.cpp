// Files and folders of the Win32 subset on POSIX calls. Every path goes through AtPath,
// so a path of any length works, and every name through the reversible name mapping of
// text.h, so every name a folder holds can be listed and named again.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <new>

#include <windows.h>

#include "compat/win32/handles.h"
#include "compat/win32/paths.h"
#include "compat/win32/text.h"

using compat::AtPath;
using compat::FailWithErrno;

namespace {

struct FindState {
  DIR* folder;
  std::wstring pattern;
};

// 100-nanosecond steps since 1601-01-01, the platform's clock.
FILETIME FileTimeOf(const timespec& time) {
  constexpr int64_t SecondsFrom1601To1970 = 11644473600;
  const uint64_t ticks = uint64_t(int64_t(time.tv_sec) + SecondsFrom1601To1970) * 10000000u +
                         uint64_t(time.tv_nsec / 100);
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Fills data from the next entry that matches; false at the end of the folder.
bool NextMatch(FindState* state, WIN32_FIND_DATAW* data) {
  while (dirent* entry = readdir(state->folder)) {
    const std::wstring name = compat::WideFromUnix(entry->d_name, std::strlen(entry->d_name));
    if (!compat::WildcardMatches(state->pattern.c_str(), name.c_str())) continue;
    if (name.size() >= MAX_PATH) continue;  // cannot be named in the record
    *data = WIN32_FIND_DATAW{};
    struct stat info;
    if (::fstatat(dirfd(state->folder), entry->d_name, &info, 0) == 0) {
      data->dwFileAttributes =
          S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      if (!(info.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
      const uint64_t size = uint64_t(info.st_size);
      data->nFileSizeHigh = DWORD(size >> 32);
      data->nFileSizeLow = DWORD(size);
    } else {
      data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // The times are the entry's own, a link's rather than its target's, as the listing of
    // a link shows it.
    struct stat own;
    if (::fstatat(dirfd(state->folder), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
      data->ftLastWriteTime = FileTimeOf(own.st_mtim);
      data->ftLastAccessTime = FileTimeOf(own.st_atim);
      data->ftCreationTime = FileTimeOf(own.st_ctim);
    }
    name.copy(data->cFileName, name.size());
    data->cFileName[name.size()] = 0;
    return true;
  }
  return false;
}

// File handles. CreateFileW's handles are file objects in the handle table (handles.h):
// ReadFile and WriteFile hold a reference while they use a handle's descriptor, so a
// CloseHandle meanwhile closes the descriptor only once the transfer is over (and the
// descriptor is never another file's by then).
//
// The share mode's FILE_SHARE_DELETE: a handle without it holds a shared flock() on its
// file for as long as it is open, and DeleteFileW takes an exclusive one (without waiting)
// before it removes a regular file, so it fails with ERROR_SHARING_VIOLATION while any
// such handle, of this process or another, is open. The lock belongs to the file, not the
// name: it holds across a rename. The deleter keeps its lock while it removes the name, so
// a handle that locks a file in between finds it unlinked (no links left) and makes it
// again (or, opening an existing one, reports it missing).
class FileHandle : public compat::HandleObject {
 public:
  static constexpr compat::HandleKind Kind_ = compat::HandleKind::File;
  explicit FileHandle(int descriptor) : HandleObject(Kind_), fd(descriptor) {}
  // The lock goes with the descriptor. A failed close still releases it (Linux).
  BOOL LastClose() override {
    const int descriptor = fd;
    fd = -1;
    return ::close(descriptor) == 0 ? TRUE : FailWithErrno(errno);
  }
  int fd;

 private:
  ~FileHandle() override {
    if (fd >= 0) ::close(fd);
  }
};
using HeldFile = compat::Held<FileHandle>;

// The error for a descriptor that is no regular file: a folder is denied, as on Windows.
DWORD NotARegularFile(mode_t mode) {
  return S_ISDIR(mode) ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE;
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD, HANDLE) {
  AtPath at;
  if (!at.Resolve(path)) return INVALID_HANDLE_VALUE;
  const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  const int mode = writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !writes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Never waits: O_NONBLOCK opens a FIFO or device at once (or fails with ENXIO), and the
  // descriptor's own type decides; never takes a terminal as its controlling one.
  const int always = mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // CREATE_ALWAYS and OPEN_ALWAYS try to make the file first, to know whether it was there.
    bool existed = false;
    int fd = -1;
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
      fd = ::openat(at.at(), at.name(), always | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && (errno != EEXIST || disposition == CREATE_NEW)) {
        if (errno == EEXIST) {
          SetLastError(ERROR_FILE_EXISTS);
        } else {
          at.Fail(errno);
        }
        return INVALID_HANDLE_VALUE;
      }
      existed = fd < 0;
    }
    if (fd < 0) {
      const bool make = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
      const int truncate =
          disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING ? O_TRUNC : 0;
      fd = ::openat(at.at(), at.name(), always | truncate | (make ? O_CREAT : 0), 0666);
      if (fd < 0) {
        at.Fail(errno);
        return INVALID_HANDLE_VALUE;
      }
    }
    struct stat info;
    DWORD error = ERROR_SUCCESS;
    if (::fstat(fd, &info) != 0)
      error = compat::ErrorFromErrno(errno);
    else if (!S_ISREG(info.st_mode))
      error = NotARegularFile(info.st_mode);
    if (error != ERROR_SUCCESS) {
      ::close(fd);
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!(shareMode & FILE_SHARE_DELETE)) {
      // A deleter holds the file only for the moment it takes to remove it.
      int waits = 0;
      while (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (++waits == 100) {
          ::close(fd);
          SetLastError(ERROR_SHARING_VIOLATION);
          return INVALID_HANDLE_VALUE;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
      }
      if (::fstat(fd, &info) == 0 && info.st_nlink == 0) {  // removed before the lock
        ::close(fd);
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
          SetLastError(ERROR_FILE_NOT_FOUND);
          return INVALID_HANDLE_VALUE;
        }
        continue;  // make it again
      }
    }
    FileHandle* file = new (std::nothrow) FileHandle(fd);
    if (!file) {
      ::close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = compat::OpenHandle(file);  // closes the descriptor when it fails
    if (!handle) return INVALID_HANDLE_VALUE;
    SetLastError(existed && disposition != OPEN_EXISTING ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

DWORD WINAPI GetFileType(HANDLE handle) {
  HeldFile file(handle);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat info;
  if (::fstat(file->fd, &info) != 0) {
    FailWithErrno(errno);
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  return compat::FileTypeOfMode(info.st_mode);
}

BOOL WINAPI GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  HeldFile file(handle);
  if (!file) return FALSE;
  if (!size) return FailWithErrno(EINVAL);
  struct stat info;
  if (::fstat(file->fd, &info) != 0) return FailWithErrno(errno);
  size->QuadPart = int64_t(info.st_size);
  return TRUE;
}

namespace {

// What ReadFile and WriteFile share around their transfer (ReadWhole or WriteWhole).
template <typename Data, typename Transfer>
BOOL TransferOnHandle(HANDLE handle, Data data, DWORD size, LPDWORD done, Transfer transfer) {
  if (done) *done = 0;
  HeldFile file(handle);
  if (!file) return FALSE;
  if (!data && size) return FailWithErrno(EINVAL);
  int error = 0;
  const DWORD moved = DWORD(transfer(file->fd, data, size, &error));
  if (done) *done = moved;
  // A descriptor opened for the other direction only: Windows denies the access.
  if (error != 0) return FailWithErrno(error == EBADF ? EACCES : error);
  return TRUE;
}

}  // namespace

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED) {
  return TransferOnHandle(handle, data, size, done, compat::WriteWhole);
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED) {
  return TransferOnHandle(handle, data, size, done, compat::ReadWhole);
}

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring full(pattern);
  const size_t cut = full.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? L"." : full.substr(0, cut + 1);
  AtPath path;
  if (!path.Resolve(folder.c_str())) return INVALID_HANDLE_VALUE;
  const int fd = ::openat(path.at(), path.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
  if (!listing) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : path.ErrorFor(error));
    return INVALID_HANDLE_VALUE;
  }
  auto* state = new FindState{listing, cut == std::wstring::npos ? full : full.substr(cut + 1)};
  if (!NextMatch(state, data)) {
    closedir(state->folder);
    delete state;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return state;
}

BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return FailWithErrno(EINVAL);
  if (NextMatch(static_cast<FindState*>(find), data)) return TRUE;
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL WINAPI FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FailWithErrno(EINVAL);
  auto* state = static_cast<FindState*>(find);
  closedir(state->folder);
  delete state;
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  AtPath at;
  if (!at.Resolve(path)) return FALSE;
  if (::mkdirat(at.at(), at.name(), 0777) == 0) return TRUE;
  // A missing folder on the way is a path that cannot be found, whatever the name.
  return errno == ENOENT ? (SetLastError(ERROR_PATH_NOT_FOUND), FALSE) : at.Fail(errno);
}

BOOL WINAPI DeleteFileW(LPCWSTR path) {
  AtPath at;
  if (!at.Resolve(path)) return FALSE;
  struct stat info;
  // A folder is not a file; a symbolic link is removed itself, never what it points to.
  if (::fstatat(at.at(), at.name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return at.Fail(errno);
  if (S_ISDIR(info.st_mode)) return FailWithErrno(EACCES);
  // A regular file is removed only when no handle without FILE_SHARE_DELETE holds it (see
  // the file handles above); one that cannot be opened for the test is removed as it is.
  // The lock is taken on what the name named when it was opened: the name is removed only
  // while it still names that file, never a newer file made under it since.
  int probe = -1;
  for (int attempt = 0; S_ISREG(info.st_mode) && attempt < 100; ++attempt) {
    probe = ::openat(at.at(), at.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Gone since (or replaced by a link or a folder): that is what the name's removal would
    // meet now; a later file under the name is not this call's to remove.
    if (probe < 0 && errno == ENOENT) return at.Fail(ENOENT);
    if (probe < 0 && (errno == ELOOP || errno == EISDIR)) return FailWithErrno(EACCES);
    if (probe < 0) break;
    if (::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(probe);
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    struct stat locked, named;
    if (::fstatat(at.at(), at.name(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      // The name went while the file was locked (renamed away, or removed by another): it
      // is gone, and whatever is made under it from now on is not this call's to remove.
      const int error = errno;
      ::close(probe);
      return at.Fail(error);
    }
    if (::fstat(probe, &locked) != 0 ||
        (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino))
      break;
    ::close(probe);  // the name moved on to another file: test that one
    probe = -1;
    info = named;
  }
  const bool removed = ::unlinkat(at.at(), at.name(), 0) == 0;
  const int error = errno;
  if (probe >= 0) ::close(probe);  // the lock is held until the name is gone
  return removed ? TRUE : at.Fail(error);
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  AtPath source, target;
  if (!source.Resolve(from) || !target.Resolve(to)) return FALSE;
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
    // The check for an existing name and the move are one step.
    if (::renameat2(source.at(), source.name(), target.at(), target.name(), RENAME_NOREPLACE) == 0)
      return TRUE;
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (errno != EINVAL && errno != ENOSYS) return source.Fail(errno);
    // A file system without that rename: link() refuses an existing name just the same.
    if (::linkat(source.at(), source.name(), target.at(), target.name(), 0) != 0) {
      if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      return source.Fail(errno);
    }
    ::unlinkat(source.at(), source.name(), 0);
    return TRUE;
  }
  // Windows refuses to replace a read-only file, or one that a handle without
  // FILE_SHARE_DELETE holds open (see the file handles above), with ERROR_ACCESS_DENIED.
  // The held test takes the deleter's exclusive lock and keeps it until the name is moved
  // on, so a handle that locks the old file in between finds it gone, as after a delete. A
  // link at the name is replaced itself and tests nothing.
  struct stat info;
  int probe = -1;
  if (::fstatat(target.at(), target.name(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) return FailWithErrno(EACCES);
    if (S_ISREG(info.st_mode)) {
      if (!(info.st_mode & S_IWUSR)) return FailWithErrno(EACCES);
      probe = ::openat(target.at(), target.name(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // Refused only for a handle that holds the file: another deleter's (or mover's)
      // exclusive lock is held for a moment only, and is waited out as the open does.
      for (int waits = 0;
           probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;) {
        const bool held = ::flock(probe, LOCK_SH | LOCK_NB) == 0;  // shared: a handle's
        if (held || ++waits == 100) {
          ::close(probe);
          return FailWithErrno(EACCES);
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
      }
    }
  }
  const bool moved = ::renameat(source.at(), source.name(), target.at(), target.name()) == 0;
  const int error = errno;
  if (probe >= 0) ::close(probe);
  return moved ? TRUE : source.Fail(error);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
  AtPath at;
  if (!at.Resolve(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat info;
  if (::fstatat(at.at(), at.name(), &info, 0) != 0) {
    at.Fail(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // As the listing reports it: a file its owner may not write is read-only.
  if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

DWORD WINAPI GetCurrentProcessId() { return DWORD(::getpid()); }

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *time = FileTimeOf(now);
}
