// Bitmap objects of the GDI+ stand-in: creation, size and format queries, pixel locks,
// start-up and shut-down.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "compat/gdiplus/picture.h"

using namespace Gdiplus;

namespace gdip {

namespace {
// Number of GdiplusStartup calls not yet matched by GdiplusShutdown. Objects can only be
// made while it is above 0, as with the platform, so a missing start-up shows in tests.
std::atomic<int32_t> Running{0};
// Counting from 1 keeps 0 out of the tokens handed out, and GdiplusShutdown takes 0 to mean that
// nothing was started.
std::atomic<uintptr_t> NextToken{1};

// The creation functions ask this before they make an object; lock, query and dispose calls do
// not, so existing bitmaps can still be released after the last shutdown.
bool IsRunning() { return Running.load() > 0; }

// Turns premultiplied colour back into straight colour, rounding to nearest by adding a / 2 before
// the division. With alpha 128 a stored 64 gives (64 * 255 + 64) / 128 = 128. Alpha 0 returns
// early because it would divide by zero, and such a pixel holds no colour to recover.
inline uint32_t Unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  uint32_t r = (((p >> 16) & 0xFF) * 255 + a / 2) / a;
  uint32_t g = (((p >> 8) & 0xFF) * 255 + a / 2) / a;
  uint32_t b = ((p & 0xFF) * 255 + a / 2) / a;
  // A channel larger than its alpha is not valid premultiplied data but can turn up: 200 with
  // alpha 100 gives 510, which without the clamp would spill into the neighbouring channel's bits.
  if (r > 255) r = 255;
  if (g > 255) g = 255;
  if (b > 255) b = 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Scales the channels by alpha with rounding: 128 at alpha 128 gives (16384 + 127) / 255 = 64.
// Alpha 0 needs no case of its own, since 127 / 255 is 0 and the whole pixel becomes 0.
inline uint32_t Premultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  uint32_t r = (((p >> 16) & 0xFF) * a + 127) / 255;
  uint32_t g = (((p >> 8) & 0xFF) * a + 127) / 255;
  uint32_t b = ((p & 0xFF) * a + 127) / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// The bytes come back uninitialised, so the caller has to fill them. A request for 0 bytes is
// raised to 16, so that null means failure alone. The block is released with free, like one from
// calloc.
void* AllocRows(size_t bytes) {
  void* block = nullptr;
  if (posix_memalign(&block, 16, bytes ? bytes : 16) != 0) return nullptr;
  return block;
}

// Cleared rows from calloc: a large block comes as fresh pages the system clears when they
// are first touched, so rows nobody draws cost nothing. glibc's blocks are 16-aligned; the
// rest are cleared by hand.
void* AllocClearRows(size_t bytes) {
  void* block = std::calloc(bytes ? bytes : 16, 1);
  if (!block || reinterpret_cast<uintptr_t>(block) % 16 == 0) return block;
  std::free(block);
  block = AllocRows(bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}
}  // namespace

// These are the formats that RowToArgb and RowFromArgb can convert. A format added here needs a
// case in both, or its rows read as zeros and are not written at all.
bool FormatSupported(PixelFormat format) {
  return format == PixelFormat32bppARGB || format == PixelFormat32bppRGB ||
         format == PixelFormat32bppPARGB || format == PixelFormat24bppRGB;
}

// Unpacks one row into straight ARGB, the common form through which conversions pass; RowFromArgb
// does the second half. Pixels are read with memcpy because source need not be aligned for 32-bit
// access.
void RowToArgb(PixelFormat format, const uint8_t* source, uint32_t* out, int32_t count) {
  switch (format) {
    case PixelFormat32bppARGB: std::memcpy(out, source, size_t(count) * 4); break;
    case PixelFormat32bppRGB:
      for (int32_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, source + 4 * i, 4);
        // The top byte of this format carries no meaning, so it is replaced by full alpha whatever
        // it held.
        out[i] = p | 0xFF000000u;
      }
      break;
    case PixelFormat32bppPARGB:
      for (int32_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, source + 4 * i, 4);
        out[i] = Unpremultiply(p);
      }
      break;
    case PixelFormat24bppRGB:
      for (int32_t i = 0; i < count; ++i) {
        // Bytes lie in the order blue, green, red: 10 20 30 in hex becomes 0xFF302010.
        const uint8_t* s = source + 3 * i;
        out[i] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
      }
      break;
    default: std::memset(out, 0, size_t(count) * 4); break;
  }
}

// Packs straight ARGB into the given format. For the formats without alpha the colour is kept as
// it is and not blended, so half-transparent red comes out as full red.
void RowFromArgb(PixelFormat format, const uint32_t* source, uint8_t* out, int32_t count) {
  switch (format) {
    case PixelFormat32bppARGB: std::memcpy(out, source, size_t(count) * 4); break;
    case PixelFormat32bppRGB:
      for (int32_t i = 0; i < count; ++i) {
        uint32_t p = source[i] | 0xFF000000u;
        std::memcpy(out + 4 * i, &p, 4);
      }
      break;
    case PixelFormat32bppPARGB:
      for (int32_t i = 0; i < count; ++i) {
        uint32_t p = Premultiply(source[i]);
        std::memcpy(out + 4 * i, &p, 4);
      }
      break;
    case PixelFormat24bppRGB:
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* d = out + 3 * i;
        d[0] = uint8_t(source[i]);
        d[1] = uint8_t(source[i] >> 8);
        d[2] = uint8_t(source[i] >> 16);
      }
      break;
    default: break;
  }
}

ByteBuffer::~ByteBuffer() { std::free(data); }

// Makes room for bytes in total, not bytes more, and leaves size alone. Capacity doubles from at
// least 4096, so a request for 10000 on an empty buffer gives 16384. The block may move, so
// pointers into data do not outlive a call. Once an allocation has failed, later calls fail too.
bool ByteBuffer::Reserve(size_t bytes) {
  if (failed) return false;
  if (bytes <= capacity) return true;
  size_t grown = capacity < 4096 ? 4096 : capacity;
  while (grown < bytes) {
    // Another doubling would wrap around and the loop might not end, so the exact size is taken
    // instead.
    if (grown > SIZE_MAX / 2) {
      grown = bytes;
      break;
    }
    grown *= 2;
  }
  void* block = std::realloc(data, grown);
  if (!block) {
    // A failed realloc leaves the old block valid, so data keeps pointing at it and the destructor
    // frees it.
    failed = true;
    return false;
  }
  data = static_cast<uint8_t*>(block);
  capacity = grown;
  return true;
}

// The bytes must not lie inside this buffer, because Reserve may move the block before they are
// copied. A count of 0 returns before the memcpy, as both pointers may then be null.
bool ByteBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return !failed;
  // The first test keeps size + count from wrapping to a small number that Reserve would accept.
  if (count > SIZE_MAX - size || !Reserve(size + count)) {
    failed = true;
    return false;
  }
  std::memcpy(data + size, bytes, count);
  size += count;
  return true;
}

// Frees what the picture held before, so it must be initialised when it comes in. After a failure
// it is left empty. Without clear the pixels are undefined and the decoder has to write them all;
// hasAlpha is back at its default and is the decoder's to set.
bool AllocDecoded(Decoded* picture, uint32_t width, uint32_t height, bool clear) {
  FreeDecoded(picture);
  if (!PictureSizeAllowed(width, height)) return false;
  // Widening before the multiplication keeps the product out of 32-bit arithmetic.
  const size_t bytes = size_t(width) * height * 4;
  picture->pixels = static_cast<uint32_t*>(clear ? AllocClearRows(bytes) : AllocRows(bytes));
  if (!picture->pixels) return false;
  picture->width = width;
  picture->height = height;
  return true;
}

void FreeDecoded(Decoded* picture) {
  std::free(picture->pixels);
  *picture = Decoded{};
}

// Takes the pixel block over from the picture, which is empty on return whether or not this
// succeeds: the block now belongs to the bitmap, or has been freed.
Bitmap* BitmapFromDecoded(Decoded* picture) {
  Bitmap* bitmap = new (std::nothrow) Bitmap;
  if (!bitmap) {
    FreeDecoded(picture);
    return nullptr;
  }
  bitmap->width = int32_t(picture->width);
  bitmap->height = int32_t(picture->height);
  // The format is what callers are told, the storage is how the rows really lie. A picture without
  // alpha reports 24 bits per pixel yet keeps 4 bytes per pixel, and the lock code depends on the
  // difference.
  bitmap->format = picture->hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  bitmap->storage = PixelFormat32bppARGB;
  bitmap->top = reinterpret_cast<uint8_t*>(picture->pixels);
  bitmap->stride = bitmap->width * 4;
  bitmap->owned = picture->pixels;
  picture->pixels = nullptr;
  *picture = Decoded{};
  return bitmap;
}

// The casts check nothing at run time, so the image must really be a Bitmap, as the creation
// functions here make them.
Bitmap* AsBitmap(GpImage* image) { return static_cast<Bitmap*>(static_cast<GpBitmap*>(image)); }
const Bitmap* AsBitmap(const GpImage* image) {
  return static_cast<const Bitmap*>(static_cast<const GpBitmap*>(image));
}

// Decodes bytes held in memory into a new bitmap.
Status BitmapFromBytes(const uint8_t* data, size_t size, GpBitmap** out) {
  // The decoder is chosen from the data itself. Data that no decoder claims gives
  // UnknownImageFormat, while a claimed picture that fails to decode gives InvalidParameter; out
  // is written on success alone.
  DecodeFunction decode = DecoderFor(data, size);
  if (!decode) return UnknownImageFormat;
  Decoded picture;
  if (!decode(data, size, &picture)) return InvalidParameter;
  Bitmap* bitmap = BitmapFromDecoded(&picture);
  if (!bitmap) return OutOfMemory;
  *out = bitmap;
  return Ok;
}

}  // namespace gdip

using gdip::AsBitmap;
using gdip::Bitmap;

extern "C" {

Status WINAPI Gdiplus::GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                      GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // The background thread is never needed here, so no hooks are handed out.
  if (output) *output = GdiplusStartupOutput{nullptr, nullptr};
  *token = gdip::NextToken.fetch_add(1);
  // A count and not a flag, so that two start-ups need two shut-downs before creation is refused
  // again.
  gdip::Running.fetch_add(1);
  return Ok;
}

VOID WINAPI Gdiplus::GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  int32_t running = gdip::Running.load();
  // A failed exchange reloads running, so the test against 0 is made afresh. If two threads shut
  // down at a count of 1, one brings it to 0 and the other sees 0 and stops, and the count does
  // not go negative.
  while (running > 0 && !gdip::Running.compare_exchange_weak(running, running - 1)) {}
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromFile(const WCHAR* filename,
                                                                  GpBitmap** bitmap) {
  if (!filename || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!gdip::IsRunning()) return GdiplusNotInitialized;
  gdip::ByteBuffer bytes;
  // The last error says why a file gave no bitmap: why it could not be read, or that what it
  // holds is no picture we can decode.
  if (!gdip::ReadWholeFile(filename, &bytes)) return bytes.failed ? OutOfMemory : FileNotFound;
  const Status status = gdip::BitmapFromBytes(bytes.data, bytes.size, bitmap);
  if (status != Ok)
    SetLastError(status == OutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA);
  return status;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromStream(IStream* stream,
                                                                    GpBitmap** bitmap) {
  if (!stream || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!gdip::IsRunning()) return GdiplusNotInitialized;
  // Decoding needs the whole file; read the stream from where it stands to its end.
  gdip::ByteBuffer bytes;
  // Reads straight into the spare room past size, which is why Reserve comes first and size grows
  // by what actually arrived. A short read does not end the loop, since a stream may deliver less
  // than asked; a read of 0 bytes does.
  for (;;) {
    if (!bytes.Reserve(bytes.size + 65536)) return OutOfMemory;
    ULONG got = 0;
    HRESULT hr = stream->Read(bytes.data + bytes.size, 65536, &got);
    if (FAILED(hr)) return Win32Error;
    bytes.size += got;
    if (got == 0) break;
  }
  return gdip::BitmapFromBytes(bytes.data, bytes.size, bitmap);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromResource(HINSTANCE instance,
                                                                      const WCHAR* name,
                                                                      GpBitmap** bitmap) {
  if (!name || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!gdip::IsRunning()) return GdiplusNotInitialized;
  // A bitmap resource is a packed DIB without the 14-byte file header, so it goes directly to
  // DecodePackedDib and not through the choice of decoder by content.
  HRSRC found = FindResourceW(instance, name, RT_BITMAP);
  if (!found) return InvalidParameter;
  const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, found)));
  gdip::Decoded picture;
  if (!data || !gdip::DecodePackedDib(data, SizeofResource(instance, found), &picture))
    return InvalidParameter;
  Bitmap* made = gdip::BitmapFromDecoded(&picture);
  if (!made) return OutOfMemory;
  *bitmap = made;
  return Ok;
}

// Makes a bitmap over the caller's rows when scan0 is given, else over a block of its own. The
// caller's memory is not copied, so it must outlive the bitmap, and disposing of the bitmap does
// not free it.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromScan0(INT width, INT height,
                                                                   INT stride, PixelFormat format,
                                                                   BYTE* scan0, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!gdip::IsRunning()) return GdiplusNotInitialized;
  if (width <= 0 || height <= 0 || !PictureSizeAllowed(uint32_t(width), uint32_t(height)))
    return InvalidParameter;
  if (!gdip::FormatSupported(format)) return NotImplemented;
  Bitmap* made = new (std::nothrow) Bitmap;
  if (!made) return OutOfMemory;
  made->width = width;
  made->height = height;
  made->format = format;
  if (scan0) {
    // The caller's rows, read and written in place in the caller's format.
    int64_t rowBytes = int64_t(width) * gdip::FormatBytes(format);
    // Widened before negation, because the smallest INT has no positive counterpart. A negative
    // stride means that later rows lie at lower addresses, with scan0 still the top row. For 5
    // pixels of 24 bits a row needs 15 bytes, so the smallest stride accepted is 16.
    int64_t magnitude = stride < 0 ? -int64_t(stride) : int64_t(stride);
    if (magnitude < rowBytes || (stride & 3) != 0) {
      delete made;
      return InvalidParameter;
    }
    made->storage = format;
    made->top = scan0;
    made->stride = stride;
  } else {
    // Rows of our own, always plain ARGB, cleared to transparent black (opaque black for
    // formats without alpha).
    if (stride != 0 && stride < width * gdip::FormatBytes(format)) {
      delete made;
      return InvalidParameter;
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    made->owned = gdip::AllocRows(bytes);
    if (!made->owned) {
      delete made;
      return OutOfMemory;
    }
    uint32_t clear = gdip::FormatHasAlpha(format) ? 0u : 0xFF000000u;
    uint32_t* p = static_cast<uint32_t*>(made->owned);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) p[i] = clear;
    made->storage = PixelFormat32bppARGB;
    made->top = static_cast<uint8_t*>(made->owned);
    made->stride = width * 4;
  }
  *bitmap = made;
  return Ok;
}

// Also frees the copy of a lock still open, dropping changes not yet written back by an unlock.
// For rows of the caller's there is no owned block, and free does nothing with null.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  Bitmap* bitmap = AsBitmap(image);
  std::free(bitmap->lockBuffer);
  std::free(bitmap->owned);
  delete bitmap;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = UINT(AsBitmap(image)->width);
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = UINT(AsBitmap(image)->height);
  return Ok;
}

// Gives the format the bitmap was made with, not the layout of its rows.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImagePixelFormat(GpImage* image,
                                                                 PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = AsBitmap(image)->format;
  return Ok;
}

// Gives the caller a rectangle of pixels in the format asked for, either the bitmap's own rows or
// a converted copy. One lock may be open at a time, and what GdipBitmapUnlockBits needs to undo it
// is kept in the bitmap.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipBitmapLockBits(GpBitmap* image, const GpRect* rect,
                                                            UINT flags, PixelFormat format,
                                                            BitmapData* data) {
  if (!image || !data) return InvalidParameter;
  Bitmap* bitmap = AsBitmap(image);
  if (bitmap->locked) return WrongState;
  if ((flags & (ImageLockModeRead | ImageLockModeWrite)) == 0) return InvalidParameter;
  if ((flags & ImageLockModeUserInputBuf) != 0) return NotImplemented;
  if (!gdip::FormatSupported(format)) return NotImplemented;
  Rect area = rect ? *rect : Rect(0, 0, bitmap->width, bitmap->height);
  // Comparing with the size minus the extent avoids a sum that could overflow. In a bitmap 100
  // wide, X 90 with Width 20 is refused because 90 > 80.
  if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
      area.X > bitmap->width - area.Width || area.Y > bitmap->height - area.Height)
    return InvalidParameter;

  // The offsets are signed and pointer-sized because stride may be negative. With a stride of 1280
  // and 4-byte pixels, X 10 and Y 2 start at 2560 + 40 = 2600 bytes.
  uint8_t* first = bitmap->top + ptrdiff_t(area.Y) * bitmap->stride +
                   ptrdiff_t(area.X) * gdip::FormatBytes(bitmap->storage);
  // Same layout, or a format without alpha over rows whose alpha is already 0xFF: hand
  // out the rows themselves. Otherwise lock a converted copy.
  bool direct = format == bitmap->storage ||
                (format == PixelFormat32bppRGB && bitmap->storage == PixelFormat32bppARGB &&
                 bitmap->owned && !gdip::FormatHasAlpha(bitmap->format));
  if (direct) {
    data->Scan0 = first;
    data->Stride = bitmap->stride;
    // A null lockBuffer tells the unlock that writes went straight into the rows and nothing has
    // to be copied back. The stride handed out is that of the whole bitmap, even for a narrower
    // rectangle.
    bitmap->lockBuffer = nullptr;
  } else {
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
    // & ~3 is 16.
    int32_t stride = (area.Width * gdip::FormatBytes(format) + 3) & ~3;
    void* copy = gdip::AllocRows(size_t(stride) * size_t(area.Height));
    uint32_t* row = static_cast<uint32_t*>(std::malloc(size_t(area.Width) * 4));
    if (!copy || !row) {
      std::free(copy);
      std::free(row);
      return OutOfMemory;
    }
    // A write-only lock skips the conversion, so its copy starts undefined. The unlock writes the
    // entire rectangle back, so the caller has to fill all of it.
    if (flags & ImageLockModeRead) {
      for (int32_t y = 0; y < area.Height; ++y) {
        gdip::RowToArgb(bitmap->storage, first + ptrdiff_t(y) * bitmap->stride, row, area.Width);
        gdip::RowFromArgb(format, row, static_cast<uint8_t*>(copy) + size_t(y) * stride,
                          area.Width);
      }
    }
    std::free(row);
    data->Scan0 = copy;
    data->Stride = stride;
    bitmap->lockBuffer = copy;
  }
  data->Width = UINT(area.Width);
  data->Height = UINT(area.Height);
  data->PixelFormat = format;
  data->Reserved = 0;
  // Set after the last step that can fail, so a refused lock leaves the bitmap unlocked.
  bitmap->locked = true;
  bitmap->lockRect = area;
  bitmap->lockFlags = flags;
  bitmap->lockFormat = format;
  bitmap->lockStride = data->Stride;
  return Ok;
}

// Closes the lock from what the bitmap recorded; data is tested for null but its fields are not
// read. A converted copy is written back if the lock allowed writing, and otherwise thrown away.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipBitmapUnlockBits(GpBitmap* image, BitmapData* data) {
  if (!image || !data) return InvalidParameter;
  Bitmap* bitmap = AsBitmap(image);
  if (!bitmap->locked) return WrongState;
  if (bitmap->lockBuffer && (bitmap->lockFlags & ImageLockModeWrite)) {
    const Rect& area = bitmap->lockRect;
    uint32_t* row = static_cast<uint32_t*>(std::malloc(size_t(area.Width) * 4));
    // Returns with the lock and its copy still in place, so the caller can try the unlock again
    // without losing the changes.
    if (!row) return OutOfMemory;
    uint8_t* first = bitmap->top + ptrdiff_t(area.Y) * bitmap->stride +
                     ptrdiff_t(area.X) * gdip::FormatBytes(bitmap->storage);
    for (int32_t y = 0; y < area.Height; ++y) {
      gdip::RowToArgb(bitmap->lockFormat,
                      static_cast<uint8_t*>(bitmap->lockBuffer) + size_t(y) * bitmap->lockStride,
                      row, area.Width);
      // Keeps alpha at 0xFF in owned rows of a bitmap without alpha, even if the caller wrote
      // other values through an ARGB lock. The direct 32bppRGB lock counts on this when it hands
      // out those rows unconverted.
      if (bitmap->owned && !gdip::FormatHasAlpha(bitmap->format))
        for (int32_t x = 0; x < area.Width; ++x) row[x] |= 0xFF000000u;
      gdip::RowFromArgb(bitmap->storage, row, first + ptrdiff_t(y) * bitmap->stride, area.Width);
    }
    std::free(row);
  }
  std::free(bitmap->lockBuffer);
  bitmap->lockBuffer = nullptr;
  bitmap->locked = false;
  return Ok;
}

}  // extern "C"
