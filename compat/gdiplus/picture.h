// Internals of the GDI+ stand-in: bitmap objects, pixel rows in the formats the flat API
// accepts, byte buffers and the codec table. Nothing outside compat/gdiplus includes this.
#pragma once
#include <cstddef>
#include <cstdint>

#include <gdiplus.h>

#include "base/picture_size.h"

namespace gdip {

using Gdiplus::PixelFormat;

// Formats a bitmap can be created in, locked as and drawn into.
bool FormatSupported(PixelFormat format);
inline bool FormatHasAlpha(PixelFormat format) { return (format & PixelFormatAlpha) != 0; }
inline int32_t FormatBytes(PixelFormat format) { return ((format >> 8) & 0xFF) / 8; }

// Rows in a supported format to and from plain (not premultiplied) 0xAARRGGBB words.
// Formats without alpha read as alpha 0xFF.
void RowToArgb(PixelFormat format, const uint8_t* source, uint32_t* out, int32_t count);
void RowFromArgb(PixelFormat format, const uint32_t* source, uint8_t* out, int32_t count);

// A growing byte block that reports running out of memory instead of throwing, so it can
// be filled from inside the C codec libraries' callbacks.
struct ByteBuffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool failed = false;
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();
  bool Reserve(size_t bytes);
  bool Append(const void* bytes, size_t count);
};

// A decoded picture: top-down rows of 0xAARRGGBB without padding, not premultiplied, alpha
// 0xFF where the file has no transparency. pixels is malloc'd and owned by whoever holds it.
struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t* pixels = nullptr;
  bool hasAlpha = false;
};
// Checks the size and allocates the rows (contents undefined); false when refused.
// With clear, every pixel starts as transparent black.
bool AllocDecoded(Decoded* picture, uint32_t width, uint32_t height, bool clear = false);
void FreeDecoded(Decoded* picture);

// What an encoder reads: a picture's rows from the top, in a supported format.
struct PixelSource {
  int32_t width;
  int32_t height;
  int32_t stride;      // signed bytes from one row to the next one down
  const uint8_t* top;  // first byte of the top row
  PixelFormat format;
  const uint8_t* RowAddress(int32_t y) const { return top + ptrdiff_t(y) * stride; }
  void Row(int32_t y, uint32_t* out) const { RowToArgb(format, RowAddress(y), out, width); }
  bool HasAlpha() const { return FormatHasAlpha(format); }
};

// Each decoder reads a whole file held in memory. It never reads outside data[0, size),
// refuses sizes PictureSizeAllowed (base/picture_size.h) rejects before allocating the rows, and returns false
// (with picture left empty) for anything it cannot decode completely.
using DecodeFunction = bool (*)(const uint8_t* data, size_t size, Decoded* picture);
using EncodeFunction = bool (*)(const PixelSource& source, ByteBuffer* out);

bool DecodePng(const uint8_t* data, size_t size, Decoded* picture);
bool DecodeJpeg(const uint8_t* data, size_t size, Decoded* picture);
bool DecodeGif(const uint8_t* data, size_t size, Decoded* picture);
bool DecodeTiff(const uint8_t* data, size_t size, Decoded* picture);
bool DecodeBmp(const uint8_t* data, size_t size, Decoded* picture);
// A packed device-independent bitmap (header, colour table, bits; no file header), as a
// BITMAP resource holds it.
bool DecodePackedDib(const uint8_t* data, size_t size, Decoded* picture);

bool EncodePng(const PixelSource& source, ByteBuffer* out);
bool EncodeJpeg(const PixelSource& source, ByteBuffer* out);
bool EncodeGif(const PixelSource& source, ByteBuffer* out);
bool EncodeTiff(const PixelSource& source, ByteBuffer* out);
bool EncodeBmp(const PixelSource& source, ByteBuffer* out);

// Picks the decoder by the file's first bytes; null when no format matches.
DecodeFunction DecoderFor(const uint8_t* data, size_t size);
// The encoder registered under this class identifier, or null.
EncodeFunction EncoderFor(const CLSID& clsid);

// A GDI+ bitmap. Bitmaps decoded or created without a buffer own their rows (plain ARGB,
// alpha 0xFF for formats without alpha); bitmaps over a caller's buffer read and write
// that buffer in its own format.
struct Bitmap : Gdiplus::GpBitmap {
  int32_t width = 0;
  int32_t height = 0;
  PixelFormat format = PixelFormat32bppARGB;   // what GdipGetImagePixelFormat reports
  PixelFormat storage = PixelFormat32bppARGB;  // layout of the rows in memory
  uint8_t* top = nullptr;                      // first byte of the top row
  int32_t stride = 0;
  void* owned = nullptr;  // rows this bitmap frees
  // The lock in progress, if any.
  bool locked = false;
  void* lockBuffer = nullptr;  // converted copy, or null for direct access
  Gdiplus::Rect lockRect;
  UINT lockFlags = 0;
  PixelFormat lockFormat = 0;
  int32_t lockStride = 0;

  PixelSource Source() const { return PixelSource{width, height, stride, top, storage}; }
};

// A new owned bitmap that takes the decoded rows over; null when out of memory (the
// picture is freed either way).
Bitmap* BitmapFromDecoded(Decoded* picture);
Bitmap* AsBitmap(Gdiplus::GpImage* image);
const Bitmap* AsBitmap(const Gdiplus::GpImage* image);

// Reads a file into memory; false when it cannot be opened or read, or is not a file.
bool ReadWholeFile(const wchar_t* path, ByteBuffer* out);

}  // namespace gdip
