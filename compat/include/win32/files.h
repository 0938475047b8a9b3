// Files and folders. Paths are Windows paths of any length: backslashes (or slashes)
// separate folders. Outside Windows a wide name maps reversibly to the bytes the file
// system holds (see compat/win32/text.h): a listed name opens again under the same bytes.
// The extended form "\\?\<path>" names what <path> names, so code that extends its long
// paths runs here unchanged; "\\?\UNC\server\share" names a network share, which has no
// meaning here: every call refuses it with ERROR_BAD_PATHNAME.
#pragma once
#include "win32/base.h"
#include "win32/resources.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define MOVEFILE_REPLACE_EXISTING 0x00000001

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// The codes GetLastError gives after a failed call of this subset.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_BAD_PATHNAME 161
#define ERROR_BUSY 170
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_BAD_FILE_TYPE 222
#define ERROR_FILE_TOO_LARGE 223
#define ERROR_MR_MID_NOT_FOUND 317
#define ERROR_INVALID_THREAD_ID 1444
#define ERROR_CANT_RESOLVE_FILENAME 1921

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// The pattern's last component may hold * and ?; it matches names without regard to
// case, as the Windows file system does. Entries come in the order the folder lists them.
HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL WINAPI FindClose(HANDLE find);
BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI DeleteFileW(LPCWSTR path);
// Renames within one file system; with MOVEFILE_REPLACE_EXISTING an existing file of the
// new name is replaced in one step (a symbolic link there is replaced, not followed), unless
// it is read-only or held open by a handle without FILE_SHARE_DELETE (ERROR_ACCESS_DENIED).
BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, with FILE_ATTRIBUTE_READONLY for a
// file its owner may not write.
DWORD WINAPI GetFileAttributesW(LPCWSTR path);

// File handles. Only regular files open (a FIFO, device, socket or folder is refused at
// once, never waited for). CREATE_NEW makes a new file or fails with ERROR_FILE_EXISTS,
// whatever is at the name, a link included; CREATE_ALWAYS empties an existing file (and
// sets ERROR_ALREADY_EXISTS). Without FILE_SHARE_DELETE in the share mode the file cannot
// be deleted while the handle is open, by this process or another (ERROR_SHARING_VIOLATION);
// it can be renamed. CloseHandle closes the handle.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;
HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile);
// What a handle reaches: FILE_TYPE_DISK for a regular file, FILE_TYPE_CHAR for a character
// device, FILE_TYPE_PIPE for a FIFO or a socket, FILE_TYPE_UNKNOWN for anything else and
// when the call fails (ERROR_INVALID_HANDLE for what is no file handle; the last error is
// ERROR_SUCCESS whenever the call works).
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
DWORD WINAPI GetFileType(HANDLE file);
// The size of an open file, in bytes.
BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// All bytes or a failure (ERROR_DISK_FULL when the disk is full, ERROR_FILE_TOO_LARGE past
// the file-size limit); *done counts those written.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
// Up to size bytes, fewer only at the end of the file; 0 at the end.
BOOL WINAPI ReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
DWORD WINAPI GetCurrentProcessId();
// The time now, in the listing's unit (100 ns since 1601-01-01, UTC).
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
