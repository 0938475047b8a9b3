#include "imageio/picture_file.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <new>
#include <utility>
#include <cwchar>
#include <string_view>

#include "base/io_pieces.h"
#include "base/memory.h"
#include "base/png_chunks.h"
#include "imageio/imageio.h"
#include "imageio/picture_header.h"
#include "imageio/png_read.h"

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

using Kind = PictureFailure::Kind;

}  // namespace

std::wstring PictureFailureText(const PictureFailure& failure) {
  switch (failure.kind) {
    case Kind::None: return L"";
    case Kind::NotAPicture:
      return L"The file is damaged or is not a picture of a kind this program reads.";
    case Kind::TooLarge:
      return L"The picture is too large (" + std::to_wstring(failure.width) + L" x " +
             std::to_wstring(failure.height) + L" pixels).";
    case Kind::NoMemory: return L"There is not enough memory to read the picture.";
    case Kind::SystemError: return SystemErrorText(failure.code);
    case Kind::NotARegularFile: return NotARegularFileText;
    case Kind::ReservedName: return ReservedNameText;
    case Kind::FileTooLarge: return L"The file is too large to be a picture this program can tile.";
  }
  return L"";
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

bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, PictureFailure* failure,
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
    *failure = error == ERROR_BAD_FILE_TYPE ? PictureFailure{Kind::NotARegularFile}
                                            : PictureFailure::System(error);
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
        *failure = PictureFailure::System(GetLastError());
        bytes->clear();
        return false;
      }
      if (got == 0) break;
      done += got;
      if (done > MaxFileBytes) {
        failure->kind = Kind::FileTooLarge;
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

namespace {

// The size the header states, before anything is decoded: a picture of no pixels is none,
// whatever a size rule would say of it, and one the rule refuses is too large. A header
// that does not tell leaves it to the decoder. False with the failure set.
bool HeaderAdmits(const std::vector<uint8_t>& bytes, PictureSizeRule rule,
                  PictureFailure* failure) {
  int64_t width = 0, height = 0;
  if (!PeekPictureSize(bytes.data(), bytes.size(), &width, &height)) return true;
  if (width <= 0 || height <= 0) {
    failure->kind = Kind::NotAPicture;
    return false;
  }
  if (rule && !rule(width, height)) {
    *failure = PictureFailure::Size(width, height);
    return false;
  }
  return true;
}

}  // namespace

GdiplusBitmap* OpenPictureBitmap(const wchar_t* path, PictureSizeRule rule,
                                 PictureFailure* failure) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, failure)) return nullptr;
  return BitmapFromFileBytes(&bytes, rule, failure);
}

GdiplusBitmap* BitmapFromFileBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                   PictureFailure* failure) {
  *failure = {};
  std::vector<uint8_t>& bytes = *file;
  if (!HeaderAdmits(bytes, rule, failure)) return nullptr;
  // The stream owns a copy in a global block; the bitmap keeps its own reference to it.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size() ? bytes.size() : 1);
  if (!block) {
    failure->kind = Kind::NoMemory;
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  std::vector<uint8_t>().swap(bytes);
  StreamReference stream;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream.stream)) || !stream.stream) {
    GlobalFree(block);
    failure->kind = Kind::NoMemory;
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
    failure->kind = decoded == OutOfMemory ? Kind::NoMemory : Kind::NotAPicture;
    return nullptr;
  }
  if (rule && !rule(w, h)) {
    *failure = PictureFailure::Size(w, h);
    return nullptr;
  }
  GpBitmap* result = bitmap.bitmap;
  bitmap.bitmap = nullptr;
  return result;
}

namespace {

// Whether the alpha bytes of a picture's rows are not all equal.
bool AlphaVaries(const DecodedPicture& picture) {
  const uint32_t first = picture.Pixels[0] >> 24;
  uint32_t differs = 0;
  for (int32_t y = 0; y < picture.Height; ++y) {
    const Pixel* row = picture.Pixels + ptrdiff_t(y) * picture.Stride;
    for (int32_t x = 0; x < picture.Width; ++x) differs |= (row[x] >> 24) ^ first;
  }
  return differs != 0;
}

// A PNG file through the portable reader, with the header's check and the failures of the
// GDI+ road.
bool DecodePngBytes(std::vector<uint8_t>* file, PictureSizeRule rule, DecodedPicture* picture,
                    PictureFailure* failure) {
  std::vector<uint8_t>& bytes = *file;
  if (!HeaderAdmits(bytes, rule, failure)) return false;
  int64_t width = 0, height = 0;
  PngPixels pixels;
  const PngReadStatus read = ReadPng(bytes.data(), bytes.size(), rule, &pixels, &width, &height);
  std::vector<uint8_t>().swap(bytes);
  switch (read) {
    case PngReadStatus::Ok: break;
    case PngReadStatus::TooLarge: *failure = PictureFailure::Size(width, height); return false;
    case PngReadStatus::NoMemory: failure->kind = Kind::NoMemory; return false;
    case PngReadStatus::Damaged: failure->kind = Kind::NotAPicture; return false;
  }
  if (!picture->Adopt(pixels)) {
    failure->kind = Kind::NotAPicture;
    return false;
  }
  return true;
}

}  // namespace

bool DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule, DecodedPicture* picture,
                        PictureFailure* failure) {
  picture->Clear();
  *failure = {};
  if (StartsWithPngSignature(file->data(), file->size())) {
    if (!DecodePngBytes(file, rule, picture, failure)) return false;
    picture->VaryingAlpha = AlphaVaries(*picture);
    return true;
  }
  GpBitmap* bitmap = BitmapFromFileBytes(file, rule, failure);
  if (!bitmap) return false;
  if (!picture->Adopt(bitmap)) {
    failure->kind = Kind::NotAPicture;
    return false;
  }
  picture->VaryingAlpha = AlphaVaries(*picture);
  return true;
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
  block_ = other.block_;
  other.block_ = nullptr;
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
  FreeAligned(block_);
  block_ = nullptr;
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

bool DecodedPicture::Adopt(PngPixels pixels) {
  Clear();
  if (!pixels.Pixels || pixels.Width <= 0 || pixels.Height <= 0) {
    FreeAligned(pixels.Pixels);
    return false;
  }
  block_ = pixels.Pixels;
  Width = pixels.Width;
  Height = pixels.Height;
  Stride = pixels.Width;
  Pixels = pixels.Pixels;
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
