#include "imageio/picture_file.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <new>
#include <utility>
#include <cwchar>
#include <string_view>

#include "base/io_pieces.h"
#include "imageio/imageio.h"
#include "imageio/picture_header.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Files larger than this are not read: no picture the savers can write needs more, and a
// 32-bit process could not hold it beside its pixels.
constexpr uint64_t MaxFileBytes = uint64_t(1) << 30;

struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

struct StreamReference {
  IStream* stream = nullptr;
  ~StreamReference() {
    if (stream) stream->Release();
  }
};

struct BitmapReference {
  GpBitmap* bitmap = nullptr;
  ~BitmapReference() {
    if (bitmap) GdipDisposeImage(bitmap);
  }
};

const wchar_t NotAPicture[] =
    L"The file is damaged or is not a picture of a kind this program reads.";
const wchar_t NoMemory[] = L"There is not enough memory to read the picture.";

}  // namespace

bool ForWantOfMemory(const std::wstring& reason) { return reason == NoMemory; }

std::wstring TooLargeText(int64_t width, int64_t height) {
  return L"The picture is too large (" + std::to_wstring(width) + L" x " + std::to_wstring(height) +
         L" pixels).";
}

std::wstring FailureDetail(const std::wstring& path, const std::wstring& reason) {
  return ShownPath(path) + L"\n" + reason;
}

std::wstring SystemErrorText(uint32_t code) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, DWORD(sizeof text / sizeof text[0]), nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
  if (n == 0) return L"System error " + std::to_wstring(code) + L".";
  return std::wstring(text, n);
}

std::wstring ShownPath(const std::wstring& path) {
  std::wstring shown = path;
#if !defined(_WIN32)
  for (wchar_t& c : shown)
    if (c == L'\\') c = L'/';
#endif
  return shown;
}

bool ReservedDeviceName(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  const size_t start = cut == std::wstring::npos ? 0 : cut + 1;
  // The device's part ends at the first dot or colon; the spaces before it do not count.
  size_t end = path.find_first_of(L".:", start);
  if (end == std::wstring::npos) end = path.size();
  while (end > start && path[end - 1] == L' ') --end;
  const auto upper = [&](size_t i) {
    const wchar_t c = path[start + i];
    return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
  };
  const auto is = [&](const wchar_t* name) {
    for (size_t i = 0; i < 3; ++i)
      if (upper(i) != name[i]) return false;
    return true;
  };
  if (end - start == 3) return is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL");
  if (end - start != 4 || !(is(L"COM") || is(L"LPT"))) return false;
  const wchar_t digit = path[start + 3];
  return (digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 ||
         digit == 0x00B3;  // superscript one, two, three
}

std::wstring ExtendedPath(const std::wstring& path, size_t limit) {
  if (path.size() <= limit) return path;
  const auto letter = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
  };
  size_t rest = 0;  // where the components after the root start
  std::wstring prefix;
  if (path.size() > 3 && letter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    prefix = L"\\\\?\\";
    rest = 3;
  } else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
             path[2] != L'?' && path[2] != L'.') {
    // "\\server\share\...": also not "\\?\" or "\\.\", which are extended or a device's.
    prefix = L"\\\\?\\UNC";
    rest = 2;
  } else {
    return path;
  }
  // Normal form: no slash, no "." or "..", no empty component (a final backslash ends the
  // last one).
  if (path.find(L'/') != std::wstring::npos) return path;
  for (size_t at = rest; at < path.size();) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view part(path.data() + at, end - at);
    if (part.empty() || part == L"." || part == L"..") return path;
    at = end + 1;
  }
  return rest == 2 ? prefix + path.substr(1) : prefix + path;
}

bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, std::wstring* reason,
                   const std::function<bool(uint64_t size)>& beforeRead) {
  bytes->clear();
#if defined(_WIN32)
  // A device's name opens the device, which a read may wait on for good: refused unopened.
  if (ReservedDeviceName(path)) {
    *reason = ReservedNameText;
    return false;
  }
#endif
  FileHandle file{CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *reason = error == ERROR_BAD_FILE_TYPE ? NotARegularFileText : SystemErrorText(error);
    return false;
  }
  // Whatever the name reached (a device, a pipe, a console), only a disk file is read.
  if (GetFileType(file.handle) != FILE_TYPE_DISK) {
    *reason = NotARegularFileText;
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
        *reason = SystemErrorText(GetLastError());
        bytes->clear();
        return false;
      }
      if (got == 0) break;
      done += got;
      if (done > MaxFileBytes) {
        *reason = L"The file is too large to be a picture this program can tile.";
        bytes->clear();
        return false;
      }
    }
    bytes->resize(done);
  } catch (const std::bad_alloc&) {
    *reason = NoMemory;
    bytes->clear();
    return false;
  }
  return true;
}

GdiplusBitmap* OpenPictureBitmap(const wchar_t* path, PictureSizeRule rule, PictureStatus* status,
                                 std::wstring* reason) {
  *status = PictureStatus::Unreadable;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, reason)) return nullptr;
  return BitmapFromFileBytes(&bytes, rule, status, reason);
}

GdiplusBitmap* BitmapFromFileBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                   PictureStatus* status, std::wstring* reason) {
  *status = PictureStatus::Unreadable;
  std::vector<uint8_t>& bytes = *file;
  int64_t width = 0, height = 0;
  const bool sized = PeekPictureSize(bytes.data(), bytes.size(), &width, &height);
  if (sized && (width <= 0 || height <= 0)) {
    // A picture of no pixels is not one, whatever a size rule would say of it.
    *reason = NotAPicture;
    return nullptr;
  }
  if (rule && sized && !rule(width, height)) {
    *status = PictureStatus::TooLarge;
    *reason = TooLargeText(width, height);
    return nullptr;
  }
  // The stream owns a copy in a global block; the bitmap keeps its own reference to it.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size() ? bytes.size() : 1);
  if (!block) {
    *reason = NoMemory;
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  std::vector<uint8_t>().swap(bytes);
  StreamReference stream;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream.stream)) || !stream.stream) {
    GlobalFree(block);
    *reason = NoMemory;
    return nullptr;
  }
  BitmapReference bitmap;
  const Status decoded = GdipCreateBitmapFromStream(stream.stream, &bitmap.bitmap);
  UINT w = 0, h = 0;
  if (decoded == Ok && bitmap.bitmap) {
    GdipGetImageWidth(bitmap.bitmap, &w);
    GdipGetImageHeight(bitmap.bitmap, &h);
  }
  if (w == 0 || h == 0) {
    *reason = decoded == OutOfMemory ? NoMemory : NotAPicture;
    return nullptr;
  }
  if (rule && !rule(w, h)) {
    *status = PictureStatus::TooLarge;
    *reason = TooLargeText(w, h);
    return nullptr;
  }
  *status = PictureStatus::Ok;
  GpBitmap* result = bitmap.bitmap;
  bitmap.bitmap = nullptr;
  return result;
}

PictureStatus DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                 DecodedPicture* picture, std::wstring* reason) {
  picture->Clear();
  PictureStatus status;
  GpBitmap* bitmap = BitmapFromFileBytes(file, rule, &status, reason);
  if (!bitmap) return status;
  if (!picture->Adopt(bitmap)) {
    *reason = NotAPicture;
    return PictureStatus::Unreadable;
  }
  const uint32_t first = picture->Pixels[0] >> 24;
  uint32_t differs = 0;
  for (int32_t y = 0; y < picture->Height; ++y) {
    const Pixel* row = picture->Pixels + ptrdiff_t(y) * picture->Stride;
    for (int32_t x = 0; x < picture->Width; ++x) differs |= (row[x] >> 24) ^ first;
  }
  picture->VaryingAlpha = differs != 0;
  return PictureStatus::Ok;
}

struct DecodedPicture::Lock {
  GpBitmap* bitmap = nullptr;
  BitmapData data = {};
};

DecodedPicture::~DecodedPicture() { Clear(); }

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept { *this = std::move(other); }

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  Width = other.Width;
  Height = other.Height;
  Stride = other.Stride;
  Pixels = other.Pixels;
  VaryingAlpha = other.VaryingAlpha;
  lock_ = other.lock_;
  other.lock_ = nullptr;
  other.Clear();
  return *this;
}

void DecodedPicture::Clear() {
  if (lock_) {
    GdipBitmapUnlockBits(lock_->bitmap, &lock_->data);
    GdipDisposeImage(lock_->bitmap);
    delete lock_;
    lock_ = nullptr;
  }
  Width = Height = Stride = 0;
  Pixels = nullptr;
  VaryingAlpha = false;
}

bool DecodedPicture::Adopt(GpBitmap* bitmap) {
  Clear();
  BitmapReference owner{bitmap};
  UINT w = 0, h = 0;
  GdipGetImageWidth(bitmap, &w);
  GdipGetImageHeight(bitmap, &h);
  Lock* lock = new (std::nothrow) Lock;
  if (!lock || w == 0 || h == 0) {
    delete lock;
    return false;
  }
  // Plain ARGB is how the decoder keeps its rows, so the lock hands out those rows
  // themselves; the writes (the blend over black) go to them and are dropped with the
  // bitmap. A platform that keeps another layout converts once, into the lock's rows.
  Rect area(0, 0, INT(w), INT(h));
  if (GdipBitmapLockBits(bitmap, &area, ImageLockModeRead | ImageLockModeWrite,
                         PixelFormat32bppARGB, &lock->data) != Ok ||
      !lock->data.Scan0 || lock->data.Stride < INT(w) * 4 || lock->data.Stride % 4 != 0) {
    delete lock;
    return false;
  }
  lock->bitmap = bitmap;
  owner.bitmap = nullptr;
  lock_ = lock;
  Width = int32_t(w);
  Height = int32_t(h);
  Stride = lock->data.Stride / 4;
  Pixels = static_cast<Pixel*>(lock->data.Scan0);
  return true;
}

bool EncodePicture(const void* pixels, int32_t width, int32_t height, int32_t stride,
                   int32_t format, const wchar_t* mimeType, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!PictureSizeAllowed(width, height)) return false;
  CLSID encoder;
  if (FindEncoder(mimeType, &encoder) < 0) return false;
  BitmapReference bitmap;
  if (GdipCreateBitmapFromScan0(width, height, stride, PixelFormat(format),
                                static_cast<BYTE*>(const_cast<void*>(pixels)),
                                &bitmap.bitmap) != Ok ||
      !bitmap.bitmap)
    return false;
  StreamReference stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.stream)) || !stream.stream) return false;
  if (GdipSaveImageToStream(bitmap.bitmap, stream.stream, &encoder, nullptr) != Ok) return false;
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER end = {};
  if (FAILED(stream.stream->Seek(zero, STREAM_SEEK_END, &end)) ||
      FAILED(stream.stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
    return false;
  try {
    bytes->resize(size_t(end.QuadPart));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool read = MoveInPieces(bytes->size(), [&](size_t at, uint32_t piece) -> uint32_t {
    ULONG got = 0;
    return SUCCEEDED(stream.stream->Read(bytes->data() + at, piece, &got)) ? got : 0;
  });
  if (!read) bytes->clear();
  return read;
}
