#include "host/sprite_pictures.h"

#include <windows.h>

#include <string>

#include "imageio/imageio.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdlib>

#include "base/utf8.h"
#endif

// Session rule: every AcquireGdiplus below is matched by exactly one ReleaseGdiplus on
// every path. OpenPicture either returns true with the session held, the picture loaded
// and its pixels locked, or returns false with everything already released;
// ClosePicture undoes a successful OpenPicture in the order unlock, bitmap, session.
namespace {

// Where a file name leads. A relative name is a file in the current folder, as the system
// opens it; the full path is what is looked for, so a report can name the folder too.
#if defined(_WIN32)
std::wstring FullPath(const wchar_t* name) {
  DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(name, size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return name;
  full.resize(size);
  return full;
}
#else
// The current folder as a wide path, compat's way: each byte outside valid UTF-8 as
// U+DC80..U+DCFF, a backslash inside a name as U+F05C, folders separated by backslashes.
std::wstring CurrentFolder() {
  char* bytes = getcwd(nullptr, 0);  // any length
  if (!bytes) return {};
  std::wstring folder;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t left = std::char_traits<char>::length(bytes); left > 0;) {
    uint32_t c = 0;
    size_t n = DecodeUtf8(at, left, &c);
    if (n == 0) {
      c = 0xDC00u + *at;
      n = 1;
    }
    folder += c == '/' ? L'\\' : c == '\\' ? wchar_t(0xF05C) : wchar_t(c);
    at += n;
    left -= n;
  }
  std::free(bytes);
  return folder;
}

// The name joined to the current folder when it is relative. "." and ".." stay for the
// system to walk, as it walks them for the name alone (through links as they lead).
std::wstring FullPath(const wchar_t* name) {
  if (name[0] == L'\0' || name[0] == L'/' || name[0] == L'\\') return name;
  // A current folder that is gone (or too long to name) leaves the name to the system.
  const std::wstring folder = CurrentFolder();
  return folder.empty() ? std::wstring(name) : folder + L"\\" + name;
}
#endif

bool IsResource(const wchar_t* name) {
  return FindResourceW(nullptr, name, RT_BITMAP) || FindResourceW(nullptr, name, L"BINARYDATA");
}

// A picture that decodes to nothing lockable counts as a picture that is not there. A name
// that is no resource is read as the file at its full path.
bool OpenPicture(const wchar_t* name, int32_t requestedWidth, int32_t requestedHeight,
                 SpritePicture* picture, std::wstring* failure) {
  AcquireGdiplus();
  const bool loaded = IsResource(name) ? LoadCurrentBitmap(name, 1) != 0
                                       : LoadCurrentBitmap(FullPath(name).c_str(), 0) != 0;
  if (!loaded) {
    *failure = LoadFailure;
    ReleaseGdiplus();
    return false;
  }
  failure->clear();
  if (requestedWidth != -1) ScaleCurrentBitmap(requestedWidth, requestedHeight);
  const bool locked = LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 0 &&
                      PixelLock.Scan0 != nullptr && PixelLock.Width > 0 && PixelLock.Height > 0;
  if (!locked) {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    ReleaseGdiplus();
    return false;
  }
  *picture = {PixelLock.Width, PixelLock.Height, PixelLock.Stride, PixelLock.Scan0};
  return true;
}

void ClosePicture() {
  UnlockBitmapPixels();
  ReleaseCurrentBitmap();
  ReleaseGdiplus();
}

}  // namespace

const PictureSourceRecord ImagePictureSource = {OpenPicture, ClosePicture};
