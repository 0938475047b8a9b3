/*
 * Turns picture files into either a GDI+ bitmap or directly readable 32-bit pixel rows, and turns
 * failures into a reason and its text. File bytes pass a size check on their header before any
 * decoding. From there a PNG signature sends them to the portable reader, while other data goes to
 * GDI+ through a stream over a copy. The decoded picture then adopts the result, holding either a
 * locked bitmap or an aligned block, and releases it in Clear. The byte vector is emptied along
 * the way, so the encoded file and the decoded pixels take less memory together.
 */
#include "imageio/picture_file.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <new>
#include <utility>

#include "base/memory.h"
#include "base/path_rules.h"
#include "base/picture_header.h"
#include "base/png_chunks.h"
#include "files/system_error.h"
#include "imageio/imageio.h"
#include "imageio/memory_decode.h"
#include "imageio/png_read.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Releases the stream on every way out of the scope; a bitmap made from the stream holds a
// reference of its own, so this release does not end it.
struct StreamReference {
  IStream* stream = nullptr;
  ~StreamReference() {
    if (stream) stream->Release();
  }
};

// Disposes the bitmap at scope exit unless the pointer was set to null first, which is how
// ownership is handed on.
struct BitmapReference {
  GpBitmap* bitmap = nullptr;
  ~BitmapReference() {
    if (bitmap) GdipDisposeImage(bitmap);
  }
};

using Kind = PictureFailure::Kind;

}  // namespace

// Width and height are read only for TooLarge and code only for SystemError, so the other kinds
// need not fill them.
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

// Translates a file-reading failure kind by kind; only a system error carries its code along.
PictureFailure PictureFailure::File(const FileFailure& failure) {
  switch (failure.kind) {
    case FileFailure::Kind::None: return {};
    case FileFailure::Kind::SystemError: return System(failure.code);
    case FileFailure::Kind::NotARegularFile: return {Kind::NotARegularFile};
    case FileFailure::Kind::ReservedName: return {Kind::ReservedName};
    case FileFailure::Kind::TooLarge: return {Kind::FileTooLarge};
    case FileFailure::Kind::NoMemory: return {Kind::NoMemory};
  }
  return {};
}

std::wstring FailureDetail(const std::wstring& path, const std::wstring& reason) {
  return ShownPath(path) + L"\n" + reason;
}

namespace {

// The size the header states, before anything is decoded: a picture of no pixels is none,
// whatever a size rule would say of it, and one the rule refuses is too large. A header
// that does not tell leaves it to the decoder. False with the failure set.
bool HeaderAdmits(const std::vector<uint8_t>& bytes, PictureSizeRule rule,
                  PictureFailure* failure) {
  PictureHeader header;
  if (!PeekPictureSize(bytes.data(), bytes.size(), &header)) return true;
  const int64_t width = header.width, height = header.height;
  // This runs before the rule and also without one, so a header stating 100 x 0 gives NotAPicture
  // rather than TooLarge.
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
  FileFailure unread;
  if (!ReadFileBytes(path, &bytes, &unread)) {
    *failure = PictureFailure::File(unread);
    return nullptr;
  }
  return BitmapFromFileBytes(&bytes, rule, failure);
}

// The caller owns the returned bitmap. The vector is emptied only once its bytes have been copied
// for the decoder, so a refusal by the header leaves it filled.
GdiplusBitmap* BitmapFromFileBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                   PictureFailure* failure) {
  *failure = {};
  std::vector<uint8_t>& bytes = *file;
  if (!HeaderAdmits(bytes, rule, failure)) return nullptr;
  BitmapReference bitmap;
  // The data pointer and the vector to empty are the same storage, which works because the copy is
  // made before the vector is emptied.
  const Status decoded = BitmapFromMemory(bytes.data(), bytes.size(), &bitmap.bitmap, &bytes);
  UINT w = 0, h = 0;
  if (decoded == Ok && bitmap.bitmap) {
    GdipGetImageWidth(bitmap.bitmap, &w);
    GdipGetImageHeight(bitmap.bitmap, &h);
  }
  // Both sizes are still 0 when decoding failed, so this one test covers a failed decode and a
  // bitmap without pixels.
  if (w == 0 || h == 0) {
    failure->kind = decoded == OutOfMemory ? Kind::NoMemory : Kind::NotAPicture;
    return nullptr;
  }
  // The rule is asked again with the decoded size, since the header may not have told its size.
  if (rule && !rule(w, h)) {
    *failure = PictureFailure::Size(w, h);
    return nullptr;
  }
  // Taking the pointer out of the guard keeps its destructor from disposing the bitmap being
  // returned.
  GpBitmap* result = bitmap.bitmap;
  bitmap.bitmap = nullptr;
  return result;
}

Status BitmapFromMemory(const void* bytes, size_t size, GpBitmap** bitmap,
                        std::vector<uint8_t>* consumed) {
  *bitmap = nullptr;
  // The stream owns a copy in a global block (a fixed block's handle is its address); the
  // bitmap keeps its own reference to the stream, and the block goes with the last one.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size ? size : 1);
  // Empty input still asks for one byte, so null here means the allocation failed and not that
  // there was nothing to copy.
  if (!block) return OutOfMemory;
  if (size) std::memcpy(block, bytes, size);
  // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
  // capacity.
  if (consumed) std::vector<uint8_t>().swap(*consumed);
  StreamReference stream;
  // TRUE makes the stream free the block with its last reference; without a stream nobody has
  // taken the block, so it is freed here.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream.stream)) || !stream.stream) {
    GlobalFree(block);
    return OutOfMemory;
  }
  const Status status = GdipCreateBitmapFromStream(stream.stream, bitmap);
  if (status != Ok && *bitmap) {
    GdipDisposeImage(*bitmap);
    *bitmap = nullptr;
  }
  return status;
}

namespace {

// Whether the alpha bytes of a picture's rows are not all equal.
bool AlphaVaries(const DecodedPicture& picture) {
  // Needs at least one pixel, which both Adopt overloads ensure. Each XOR leaves the bits that
  // differ from the first alpha: 0xFF against 0x80 leaves 0x7F, while a picture that is 0x80
  // throughout leaves 0 and does not vary.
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
  PngCarriedChunks chunks;
  const PngReadStatus read =
      ReadPng(bytes.data(), bytes.size(), rule, &pixels, &width, &height, &chunks);
  // The encoded bytes are released before the result is looked at, so the vector ends up empty
  // whether or not the read succeeded.
  std::vector<uint8_t>().swap(bytes);
  switch (read) {
    case PngReadStatus::Ok: break;
    case PngReadStatus::TooLarge: *failure = PictureFailure::Size(width, height); return false;
    case PngReadStatus::NoMemory: failure->kind = Kind::NoMemory; return false;
    case PngReadStatus::Damaged: failure->kind = Kind::NotAPicture; return false;
  }
  // Adopt takes the block even when it refuses it, so nothing is freed here. The chunks are stored
  // afterwards because Adopt begins with Clear, which would wipe them.
  if (!picture->Adopt(pixels)) {
    failure->kind = Kind::NotAPicture;
    return false;
  }
  picture->Chunks = std::move(chunks);
  return true;
}

}  // namespace

bool DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule, DecodedPicture* picture,
                        PictureFailure* failure) {
  picture->Clear();
  *failure = {};
  // The content decides the road, not the file name; a PNG that fails in the portable reader is
  // not tried again through GDI+.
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

// Unlocking needs the same record that the lock filled. It lives on the heap, so moving a picture
// passes on a pointer and the record keeps its address.
struct DecodedPicture::Lock {
  GpBitmap* bitmap = nullptr;
  BitmapData data = {};
};

DecodedPicture::~DecodedPicture() { Clear(); }

DecodedPicture::DecodedPicture(DecodedPicture&& other) noexcept { *this = std::move(other); }

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept {
  // Without this test, assigning a picture to itself would release its own pixels in Clear.
  if (this == &other) return *this;
  Clear();
  Width = other.Width;
  Height = other.Height;
  Stride = other.Stride;
  Pixels = other.Pixels;
  VaryingAlpha = other.VaryingAlpha;
  Chunks = std::move(other.Chunks);
  lock_ = other.lock_;
  other.lock_ = nullptr;
  block_ = other.block_;
  other.block_ = nullptr;
  // With lock_ and block_ already taken, this only resets the source's sizes and pointers and
  // leaves the moved pixels alone.
  other.Clear();
  return *this;
}

void DecodedPicture::Clear() {
  // The rows belong to the bitmap, so it is unlocked before it is disposed, and the record is
  // deleted last because both calls read it.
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
  Chunks = PngCarriedChunks{};
}

// Takes ownership of the bitmap at once: on failure it is disposed here, so the caller must not
// use or dispose it after either result.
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
  // Rows must run top-down, hold the full width and be whole pixels apart. For a width of 3, a
  // stride of 16 bytes passes and becomes 4 pixels below, while 14 is refused because it does not
  // divide by 4.
  if (GdipBitmapLockBits(bitmap, &area, ImageLockModeRead | ImageLockModeWrite,
                         PixelFormat32bppARGB, &lock->data) != Ok ||
      !lock->data.Scan0 || lock->data.Stride < INT(w) * 4 || lock->data.Stride % 4 != 0) {
    delete lock;
    return false;
  }
  lock->bitmap = bitmap;
  // From here Clear disposes the bitmap through lock_, so the guard must let go or it would be
  // disposed twice.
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
    // A refused block is freed here, so the caller gives it up on either result.
    FreeAligned(pixels.Pixels);
    return false;
  }
  block_ = pixels.Pixels;
  Width = pixels.Width;
  Height = pixels.Height;
  // Rows from the portable reader follow each other without padding, so the stride in pixels
  // equals the width.
  Stride = pixels.Width;
  Pixels = pixels.Pixels;
  return true;
}
