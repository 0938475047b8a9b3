// The rules of Windows paths that hold on every system: the names Windows keeps for
// devices, the extended form past the plain length limit, and a path as this system shows
// it. Rules on text only: nothing here opens or asks the system anything.
#pragma once
#include <cstddef>
#include <string>

// True when the last component of path is a name Windows keeps for a device, whatever
// folder it is in: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (also with the
// superscript digits 1, 2 and 3), in any case, alone or before an extension (or a colon),
// with the spaces and dots the system strips ("nul.png", "COM1 .tar.gz", "aux ", "Con.").
// Opening such a name opens the device, whatever file of that name the folder holds. The
// rule is the same on every system; only Windows builds apply it.
bool ReservedDeviceName(const std::wstring& path);

// Plain paths hold at most 259 characters, and a folder being created at most 247. A
// longer path is given to the system in its extended form, which has no such limit:
// "C:\..." becomes "\\?\C:\..." and "\\server\share\..." becomes
// "\\?\UNC\server\share\...". The extended form is taken as it stands (no "/", "."
// or ".." resolved, no empty component dropped), so only a full path in normal form is
// given it; any other path (relative, on the current drive, already extended, a device's)
// is returned as it is. For the system calls only: what the user sees keeps the plain path.
inline constexpr size_t PlainPathLimit = 259;
inline constexpr size_t PlainFolderLimit = 247;  // CreateDirectoryW's
std::wstring ExtendedPath(const std::wstring& path, size_t limit = PlainPathLimit);

// A path as this system writes it: the framework joins folders with backslashes, which
// only Windows shows that way.
std::wstring ShownPath(const std::wstring& path);
