// Files and folders of the Win32 subset on POSIX calls. Every path goes through AtPath,
// so a path of any length works, and every name through the reversible name mapping of
// text.h, so every name a folder holds can be listed and named again.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <string>

#include <windows.h>

#include "compat/win32/internal.h"
#include "compat/win32/paths.h"
#include "compat/win32/text.h"

using compat::AtPath;
using compat::FailWithErrno;

namespace {

// Wildcard match without regard to case: * any run (also empty), ? one character.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || (*pattern && std::towlower(*pattern) == std::towlower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

struct FindState {
  DIR* folder;
  std::wstring pattern;
};

// Fills data from the next entry that matches; false at the end of the folder.
bool NextMatch(FindState* state, WIN32_FIND_DATAW* data) {
  while (dirent* entry = readdir(state->folder)) {
    const std::wstring name = compat::WideFromUnix(entry->d_name, std::strlen(entry->d_name));
    if (!Matches(state->pattern.c_str(), name.c_str())) continue;
    if (name.size() >= MAX_PATH) continue;  // cannot be named in the record
    *data = WIN32_FIND_DATAW{};
    struct stat info;
    if (::fstatat(dirfd(state->folder), entry->d_name, &info, 0) == 0) {
      data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      if (!(info.st_mode & S_IWUSR)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
      const uint64_t size = uint64_t(info.st_size);
      data->nFileSizeHigh = DWORD(size >> 32);
      data->nFileSizeLow = DWORD(size);
    } else {
      data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    name.copy(data->cFileName, name.size());
    data->cFileName[name.size()] = 0;
    return true;
  }
  return false;
}

}  // namespace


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
  return ::unlinkat(at.at(), at.name(), 0) == 0 ? TRUE : at.Fail(errno);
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
  struct stat info;
  if (::fstatat(target.at(), target.name(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return FailWithErrno(EACCES);
  return ::renameat(source.at(), source.name(), target.at(), target.name()) == 0 ? TRUE
                                                                                : source.Fail(errno);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
  AtPath at;
  if (!at.Resolve(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat info;
  if (::fstatat(at.at(), at.name(), &info, 0) != 0) {
    at.Fail(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

DWORD WINAPI GetCurrentProcessId() { return DWORD(::getpid()); }
