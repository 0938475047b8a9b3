#include "app/tile_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <random>

#include "app/descriptor_wait.h"
#include "base/io_pieces.h"
#include "base/path_rules.h"
#include "files/system_error.h"
#include "host/close_request.h"

namespace {

// The file being written while PendingTile is 1: set before the file is made, cleared
// once it is renamed or removed. The path is the one the calls take (extended when long),
// so removing the file after a close makes nothing new.
std::wstring PendingPath;
HANDLE PendingHandle = INVALID_HANDLE_VALUE;
std::atomic<int32_t> PendingTile{0};

// A fresh name for every attempt, from a random source mixed with the time and the process:
// two instances (other machines on a shared folder, other process namespaces) never meet.
std::wstring TemporaryName() {
  static std::mt19937_64 source = [] {
    std::random_device device;
    const uint64_t time = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), uint32_t(time), uint32_t(time >> 32),
                       uint32_t(GetCurrentProcessId())};
    return std::mt19937_64(seed);
  }();
  wchar_t digits[17];
  std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(source()));
  return std::wstring(TemporaryPrefix) + digits + TemporarySuffix;
}

// Access denied to replacing an old tile that is a plain file: because it is read-only, or
// (when it is not) because another handle holds it open, whatever that handle's share mode.
bool DeniedOnAFile(DWORD error, DWORD attributes) {
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An old tile that another program has open, for now: a sharing or lock violation, or
// access denied to a plain file that is not read-only.
bool InUse(DWORD error, DWORD attributes) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  return DeniedOnAFile(error, attributes) && !(attributes & FILE_ATTRIBUTE_READONLY);
}

// Renames the finished temporary file over finalPath, trying again while the old tile is
// in use: pauses of 10 ms, doubled each time up to half a second, about 3 s in all.
TileWrite MoveIntoPlace(const std::wstring& finalPath) {
  constexpr DWORD FirstPause = 10, LongestPause = 500, Patience = 3000;
  DWORD pause = FirstPause, waited = 0;
  for (;;) {
    if (MoveFileExW(PendingPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING))
      return TileWrite{};
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(finalPath.c_str());
    if (!InUse(error, attributes) || waited >= Patience) {
      const bool readOnly =
          DeniedOnAFile(error, attributes) && (attributes & FILE_ATTRIBUTE_READONLY);
      return TileWrite{error, readOnly};
    }
    // A stop point: a close ends the process thread here, and the window's end removes
    // the temporary file.
    ProcessSleep(pause);
    waited += pause;
    pause = std::min(2 * pause, LongestPause);
  }
}

// The error of the call that just failed; never 0, so a failure is never taken for success.
DWORD LastFailure() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : DWORD(ERROR_GEN_FAILURE);
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
  return MoveInPieces(size, [&](size_t at, uint32_t piece) -> uint32_t {
    DWORD wrote = 0;
    return WriteFile(file, bytes + at, piece, &wrote, nullptr) ? wrote : 0;
  });
}

}  // namespace

std::wstring TileWrite::Reason() const {
  if (readOnly) return L"The file is read-only.";
  return SystemErrorText(error);
}

TileWrite PutTileInPlace(const std::wstring& folder, const std::wstring& name,
                         const pngwrite::BlockFile& bytes) {
  // Created, never reused: a new name that must not exist yet, so nothing planted at it
  // (a file, a link) is written through or truncated.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  DescriptorWait wait;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    PendingPath = ExtendedPath(folder + TemporaryName());
    PendingTile.store(1);
    // Delete sharing: a close that stops this thread anywhere, even before the handle is
    // kept below, can still remove the file.
    file = CreateFileW(PendingPath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    PendingHandle = file;
    if (file == INVALID_HANDLE_VALUE) {
      PendingTile.store(0);
      error = LastFailure();
      if (error == ERROR_TOO_MANY_OPEN_FILES && wait.Again()) {
        --attempt;  // the same try again, under a new name
        continue;
      }
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return TileWrite{error};
    }
  }
  if (file == INVALID_HANDLE_VALUE) return TileWrite{error};
  TileWrite result;
  // A close ends the process thread between two blocks (the window's end removes the file):
  // a large tile on a busy disk takes longer than a close waits for the next stop point.
  for (size_t i = 0; result && i < bytes.BlockCount(); ++i) {
    ProcessStopPoint();
    if (!WriteAll(file, bytes.Block(i).data, bytes.Block(i).size)) result.error = LastFailure();
  }
  PendingHandle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file) && result) result.error = LastFailure();
  // The rename replaces a link at the final name instead of following it.
  if (result) result = MoveIntoPlace(ExtendedPath(folder + name));
  if (!result) DeleteFileW(PendingPath.c_str());
  PendingTile.store(0);
  return result;
}

void RemovePendingTile() {
  if (PendingTile.load() == 0) return;
  if (PendingHandle != INVALID_HANDLE_VALUE) CloseHandle(PendingHandle);
  PendingHandle = INVALID_HANDLE_VALUE;
  DeleteFileW(PendingPath.c_str());
  PendingTile.store(0);
}

void RemoveStaleTemporaryFiles(const std::wstring& folder) {
  // A file another instance writes right now changes as it is written; one unchanged for
  // this long belongs to no run that is still going.
  constexpr uint64_t StaleAfter = uint64_t(15) * 60 * 10000000;  // 15 minutes in 100 ns
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t nowTicks = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = ExtendedPath(folder + TemporaryPrefix + L"*" + TemporarySuffix);
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Only names of exactly our form; a folder is never removed.
    const size_t length = std::wcslen(entry.cFileName);
    const size_t ours = std::wcslen(TemporaryPrefix) + 16 + std::wcslen(TemporarySuffix);
    if (length != ours || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const uint64_t written =
        uint64_t(entry.ftLastWriteTime.dwHighDateTime) << 32 | entry.ftLastWriteTime.dwLowDateTime;
    if (written + StaleAfter > nowTicks) continue;
    DeleteFileW(ExtendedPath(folder + entry.cFileName).c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}
