// The last error of each thread, the Win32 code for each errno value, and the reasons
// FormatMessageW gives for the codes this subset produces.
#include <errno.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include <windows.h>

#include "compat/win32/paths.h"

namespace {
// One slot per thread carries the failure code between calls: FailWithErrno, the failing paths of
// FormatMessageW and SetLastError write it, and GetLastError reads it without clearing it. Success
// in FormatMessageW leaves the old value in place, so the code means something only right after a
// call has reported failure.
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

namespace compat {

// A pure mapping that leaves the thread's last error alone. Several errno values share one code,
// so the result can't be turned back into an errno.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST:
    case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    // On Linux EWOULDBLOCK and EAGAIN are the same number, so this label covers both, and adding a
    // case for EAGAIN would not compile.
    case EWOULDBLOCK:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EBUSY: return ERROR_BUSY;
    case EFBIG:
    case EOVERFLOW: return ERROR_FILE_TOO_LARGE;
    case ENXIO:
    case ENODEV: return ERROR_BAD_FILE_TYPE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_GEN_FAILURE;
    // An errno without a case still has to read as a failure, so it must not fall through to
    // ERROR_SUCCESS.
    default: return ERROR_ACCESS_DENIED;
  }
}

// The result is FALSE whatever the error, even 0, so a BOOL function can record the code and fail
// in one return statement.
BOOL FailWithErrno(int error) {
  lastError = ErrorFromErrno(error);
  return FALSE;
}

}  // namespace compat

namespace {

// The text is a string literal without a line ending; FormatMessageW adds that when the flags ask
// for it.
struct Reason {
  DWORD code;
  const wchar_t* text;
};

// The system's own wording, except where it would mislead here: ERROR_BAD_FILE_TYPE is what
// a FIFO, device or socket at a file's name gives.
const Reason Reasons[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY,
     L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_PROTECT, L"The media is write protected."},
    {ERROR_GEN_FAILURE, L"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the "
     L"file."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid."},
    {ERROR_BUSY, L"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_BAD_FILE_TYPE, L"The file is not a regular file."},
    {ERROR_FILE_TOO_LARGE, L"The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_CANT_RESOLVE_FILENAME, L"The name of the file cannot be resolved by the system."},
};

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list*) {
  // Only system messages are served, and combining that flag with a string or module source is
  // refused too. The language and the insert arguments are ignored.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) ||
      (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) || !buffer) {
    lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  const wchar_t* found = nullptr;
  // The scan doesn't stop at a match, so if a code were listed twice the later entry would win.
  for (const Reason& r : Reasons)
    if (r.code == messageId) found = r.text;
  if (!found) {
    lastError = ERROR_MR_MID_NOT_FOUND;
    return 0;
  }
  std::wstring text = found;
  // Any bit of the width mask drops the line break; no wrapping to a width is done. Without it,
  // "Access is denied." grows from 17 to 19 characters.
  if (!(flags & FORMAT_MESSAGE_MAX_WIDTH_MASK)) text += L"\r\n";
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // Here size is a minimum in characters, not a limit: for a 19-character text, size 0 allocates
    // 20 and size 64 allocates 64.
    const size_t count = text.size() + 1 > size ? text.size() + 1 : size;
    auto* block = static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));  // LocalFree frees
    if (!block) {
      lastError = ERROR_NOT_ENOUGH_MEMORY;
      return 0;
    }
    // In this mode buffer is really the address of the caller's pointer, which is set only once
    // the block is filled.
    std::wmemcpy(block, text.c_str(), text.size() + 1);
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return DWORD(text.size());
  }
  // The terminator must fit as well: 19 characters need a size of 20. A shorter buffer is left
  // untouched, not given a truncated text.
  if (text.size() + 1 > size) {
    lastError = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  // The count leaves out the terminator. As no reason is empty, 0 always means failure.
  return DWORD(text.size());
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }
