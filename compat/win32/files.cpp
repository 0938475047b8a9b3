// Files and folders of the Win32 subset on POSIX calls.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <string>

#include <windows.h>

#include "compat/win32/internal.h"
#include "compat/win32/text.h"

namespace {

std::string LegacyUnixPath(const wchar_t* path) {
  std::string bytes;
  compat::UnixPath(path, &bytes);
  return bytes;
}

thread_local DWORD lastError = ERROR_SUCCESS;

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL Fail(int e) {
  lastError = ErrorFromErrno(e);
  return FALSE;
}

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
  std::string folderPath;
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
    const std::string full = state->folderPath + entry->d_name;
    if (::stat(full.c_str(), &info) == 0) {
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
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  std::wstring full(pattern);
  const size_t cut = full.find_last_of(L"\\/");
  auto* state = new FindState{};
  state->pattern = cut == std::wstring::npos ? full : full.substr(cut + 1);
  const std::wstring folder = cut == std::wstring::npos ? L"." : full.substr(0, cut + 1);
  state->folderPath = LegacyUnixPath(folder.c_str());
  if (!state->folderPath.empty() && state->folderPath.back() != '/') state->folderPath += '/';
  state->folder = opendir(state->folderPath.c_str());
  if (!state->folder) {
    lastError = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  if (!NextMatch(state, data)) {
    closedir(state->folder);
    delete state;
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  return state;
}

BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return Fail(EINVAL);
  if (NextMatch(static_cast<FindState*>(find), data)) return TRUE;
  lastError = ERROR_NO_MORE_FILES;
  return FALSE;
}

BOOL WINAPI FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return Fail(EINVAL);
  auto* state = static_cast<FindState*>(find);
  closedir(state->folder);
  delete state;
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path) return Fail(ENOENT);
  return ::mkdir(LegacyUnixPath(path).c_str(), 0777) == 0 ? TRUE : Fail(errno);
}

BOOL WINAPI DeleteFileW(LPCWSTR path) {
  if (!path) return Fail(ENOENT);
  const std::string name = LegacyUnixPath(path);
  struct stat info;
  // A folder is not a file; a symbolic link is removed itself, never what it points to.
  if (::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Fail(EACCES);
  return ::unlink(name.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) return Fail(ENOENT);
  const std::string source = LegacyUnixPath(from);
  const std::string target = LegacyUnixPath(to);
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
    // link() refuses an existing name, so the check and the move are one step.
    if (::link(source.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) {
        lastError = ERROR_ALREADY_EXISTS;
        return FALSE;
      }
      return Fail(errno);
    }
    ::unlink(source.c_str());
    return TRUE;
  }
  struct stat info;
  if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Fail(EACCES);
  return ::rename(source.c_str(), target.c_str()) == 0 ? TRUE : Fail(errno);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
  struct stat info;
  if (!path || ::stat(LegacyUnixPath(path).c_str(), &info) != 0) {
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }
DWORD WINAPI GetCurrentProcessId() { return DWORD(::getpid()); }
