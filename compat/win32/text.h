// Text at the platform's edge: wide text (UTF-32 here) to and from UTF-8, and the mapping
// between the names the file system holds (any bytes but '/' and NUL) and wide names.
//
// The name mapping is reversible and never makes a separator the platform acts on:
// - a byte that is not part of valid UTF-8 becomes U+DC00 + byte (U+DC80..U+DCFF, as
//   Python's surrogate escape does); UTF-8 is decoded strictly (no overlong forms, no
//   encoded surrogates, nothing above U+10FFFF), so "C0 AF" stays two escaped bytes and
//   never becomes '/';
// - a backslash inside a name becomes the private-use U+F05C (the convention Cygwin and WSL
//   use for characters Windows does not allow in names); a name that really holds the UTF-8
//   of U+F05C has those three bytes escaped, so it maps back to them.
// UnixPath undoes this: '\' is the separator, U+F05C the backslash byte, U+DC80..U+DCFF the
// raw byte, everything else UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"

namespace compat {

constexpr wchar_t EscapedByteFirst = 0xDC80;  // U+DC80..U+DCFF: bytes 0x80..0xFF
constexpr wchar_t EscapedBackslash = 0xF05C;

// The strict UTF-8 decoder is base's (base/utf8.h): one codec for the whole program.
using ::DecodeUtf8;

// Display text. FromUtf8 decodes strictly; each byte that is not part of a valid sequence
// gives U+FFFD. ToUtf8 (length -1: up to the terminator) writes UTF-8; code points UTF-8
// cannot carry become U+FFFD, an escaped byte shows as U+FFFD and U+F05C as a backslash.
std::wstring FromUtf8(const char* text);
std::wstring FromUtf8(const char* text, size_t size);
std::string ToUtf8(const wchar_t* text, int length = -1);

// File system bytes (a name, a path or a command-line argument) to the wide text the
// program sees, by the mapping above. A '/' stays a '/'.
std::wstring WideFromUnix(const char* bytes, size_t size);
inline std::wstring WideFromUnix(const std::string& bytes) {
  return WideFromUnix(bytes.data(), bytes.size());
}

// A Windows path to the bytes the file system knows it by. "C:\x\y" has no meaning here; a
// path is taken as it stands with every backslash (or slash) a separator:
// "\work\app\Input\a.png" is "/work/app/Input/a.png", "Input\a.png" is relative to the
// current folder. False (out untouched) when the path holds a code point no file name can
// carry (a lone surrogate outside the escape range, or a value above U+10FFFF).
bool UnixPath(const wchar_t* path, std::string* out);

// The one case-folding rule of the subset, for every comparison without regard to case
// (StrCmpIW, class names, a listing's pattern): the capitals of ASCII, Latin-1 and Cyrillic
// to their small letters; every other code point stays as it is. Independent of the C
// locale, as the platform's folding is.
wchar_t FoldCase(wchar_t c);

// A listing's pattern (FindFirstFileW) against a name, without regard to case (FoldCase):
// * any run of characters (also none), ? exactly one, everything else itself.
bool WildcardMatches(const wchar_t* pattern, const wchar_t* name);

}  // namespace compat
