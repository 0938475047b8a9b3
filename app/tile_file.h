// Putting a finished tile in place: its bytes go to a temporary file of our own in the
// output folder, which is then renamed over the final name, so the final name holds either
// what it held before or a complete new picture.
//
// Threads: only the thread that puts tiles in place (the process thread) calls
// PutTileInPlace; RemovePendingTile runs on the main thread, and only after a close has
// stopped that thread for good, so the record of the file being written is read by one
// thread at a time; the flag that says it is valid is atomic.
#pragma once
#include <cstdint>
#include <string>

#include "pngwrite/pngwrite.h"

// The temporary files of this program in a folder: ".plenwick-" + 16 hex digits + ".partial".
inline constexpr wchar_t TemporaryPrefix[] = L".plenwick-";
inline constexpr wchar_t TemporarySuffix[] = L".partial";

// How putting a tile in place went: true when it is there; otherwise the system's error
// code, and whether the old tile was read-only (the system then says only "access denied").
struct TileWrite {
  uint32_t error = 0;
  bool readOnly = false;
  explicit operator bool() const { return error == 0 && !readOnly; }
  // Why it failed, as the user is shown it: the system's own text for its code.
  std::wstring Reason() const;
};

// Writes bytes (the encoded tile, in the blocks it was made in) to folder + name (folder
// ends in a backslash). Fails when the tile could not be written (a full disk, a write past
// the file-size limit, no right to write, a read-only old tile); the final name is then
// unchanged and no temporary file remains. A file that cannot be made for want of a
// descriptor is tried again for a moment; an old tile that another program holds open (a
// viewer, an indexer, a virus scanner) is tried again for about 3 s, with growing pauses.
TileWrite PutTileInPlace(const std::wstring& folder, const std::wstring& name,
                         const pngwrite::BlockFile& bytes);

// Removes the temporary file of a tile whose writing a close interrupted.
void RemovePendingTile();

// Removes temporary files that earlier runs left in folder (ended by a power cut or a kill
// that no program survives): those of our exact pattern not written for 15 minutes. A file
// another running instance is writing is younger, so it stays.
void RemoveStaleTemporaryFiles(const std::wstring& folder);
