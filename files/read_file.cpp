#include "files/read_file.h"

#include <windows.h>

#include <new>
#include <string>

#include "base/io_pieces.h"
#include "base/path_rules.h"

namespace {

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

using Kind = FileFailure::Kind;

}  // namespace

bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, FileFailure* failure,
                   const std::function<bool(uint64_t size)>& beforeRead) {
  bytes->clear();
  *failure = {};
#if defined(_WIN32)
  // A device's name opens the device, which a read may wait on for good: refused unopened.
  if (ReservedDeviceName(path)) {
    failure->kind = Kind::ReservedName;
    return false;
  }
#endif
  FileHandle file{CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *failure = error == ERROR_BAD_FILE_TYPE ? FileFailure{Kind::NotARegularFile}
                                            : FileFailure{Kind::SystemError, error};
    return false;
  }
  // Whatever the name reached (a device, a pipe, a console), only a disk file is read.
  if (GetFileType(file.handle) != FILE_TYPE_DISK) {
    failure->kind = Kind::NotARegularFile;
    return false;
  }
  if (beforeRead) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.handle, &size)) size.QuadPart = 0;
    if (!beforeRead(uint64_t(size.QuadPart))) return false;
  }
  // Read to the real end in growing steps: the size may change while we read.
  size_t done = 0;
  try {
    for (;;) {
      if (bytes->size() - done < 65536)
        bytes->resize(bytes->size() < 65536 ? 131072 : bytes->size() * 2);
      const size_t room = bytes->size() - done;
      DWORD got = 0;
      if (!ReadFile(file.handle, bytes->data() + done, PieceOf(room), &got, nullptr)) {
        *failure = FileFailure{Kind::SystemError, GetLastError()};
        bytes->clear();
        return false;
      }
      if (got == 0) break;
      done += got;
      if (done > MaxFileBytes) {
        failure->kind = Kind::TooLarge;
        bytes->clear();
        return false;
      }
    }
    bytes->resize(done);
  } catch (const std::bad_alloc&) {
    failure->kind = Kind::NoMemory;
    bytes->clear();
    return false;
  }
  return true;
}
