// Text at the platform's edge: wide text (UTF-32 here) to and from UTF-8, and Windows
// paths as the file system names them.
#pragma once
#include <string>

namespace compat {
// length -1: up to the terminator. Code points that UTF-8 cannot carry become U+FFFD.
std::string ToUtf8(const wchar_t* text, int length = -1);
std::wstring FromUtf8(const char* text);

// "C:\x\y" has no meaning here; a path is taken as it stands with every backslash made a
// slash: "\work\app\Input\a.png" becomes "/work/app/Input/a.png", "Input\a.png" stays
// relative to the current folder.
std::string UnixPath(const wchar_t* path);
}  // namespace compat
