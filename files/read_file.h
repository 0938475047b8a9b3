// A file's bytes, whole, for any thread: only a disk file is read, never a device or a pipe
// a read could wait on for good.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// Why a file could not be read: a kind, and the system's code when the system refused.
struct FileFailure {
  enum class Kind : uint8_t {
    None,             // no failure
    SystemError,      // the system refused to open or read the file: code
    NotARegularFile,  // a device, a pipe, a folder's stand-in
    ReservedName,     // a name Windows keeps for a device
    TooLarge,         // more than MaxFileBytes
    NoMemory,         // memory ran out while reading
  };
  Kind kind = Kind::None;
  uint32_t code = 0;  // SystemError: the system's error code

  explicit operator bool() const { return kind != Kind::None; }  // a failure
};

// The sentences for what is no disk file, the same on every system.
inline constexpr wchar_t NotARegularFileText[] = L"The file is not a regular file.";
inline constexpr wchar_t ReservedNameText[] = L"The file's name is reserved for a device.";

// Files larger than this are not read: a 32-bit process could not hold more beside what
// its callers make of the bytes.
inline constexpr uint64_t MaxFileBytes = uint64_t(1) << 30;

// The file's bytes, whole. False with the failure (the system's code for why the file could
// not be opened or read) when it cannot be. Only a disk file is read: a name Windows keeps
// for a device is refused there before anything is opened (ReservedDeviceName,
// base/path_rules.h), and on every system a handle that is not a disk file (a device, a
// pipe) is refused before anything is read, so no read ever waits on a device. A path past
// the plain length limit is opened in its extended form.
// beforeRead, when given, is called once the file is open, with its size, before anything
// is read (a caller reserves memory for it there); when it returns false nothing is read
// and the call returns false with no failure set.
bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, FileFailure* failure,
                   const std::function<bool(uint64_t size)>& beforeRead = {});
