// Windows paths at the platform's edge: UTF-8 with slashes for the file system.
#pragma once
#include <string>

namespace compat {
// "C:\x\y" has no meaning here; a path is taken as it stands with every backslash made a
// slash: "\work\app\Input\a.png" becomes "/work/app/Input/a.png", "Input\a.png" stays
// relative to the current folder.
std::string UnixPath(const wchar_t* path);
}  // namespace compat
