// Bitmaps made from a DIB section: the rows are copied, upright, as the platform does.
#include <cstdlib>
#include <cstring>

#include "compat/win32/dib_section.h"
#include "compat/gdiplus/picture.h"

using namespace Gdiplus;

// Copies a 24 or 32 bit DIB section row by row into a new bitmap that owns its pixels, so the
// result keeps no reference to the memory of hbm. The palette is ignored, and the output pointer
// stays null on every failure after its own null check.
extern "C" GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(HBITMAP hbm,
                                                                                HPALETTE,
                                                                                GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  CompatDibInfo dib;
  if (!hbm || !CompatDibSectionInfo(hbm, &dib) || !dib.bits) return InvalidParameter;
  if (dib.bitCount != 32 && dib.bitCount != 24) return NotImplemented;
  int32_t height = dib.height < 0 ? -dib.height : dib.height;
  // A row must hold all its pixels: 3 pixels of 24 bits need 9 bytes, so a stride of 12 passes.
  if (dib.width <= 0 || !PictureSizeAllowed(uint32_t(dib.width), uint32_t(height)) ||
      dib.stride < dib.width * (dib.bitCount / 8))
    return InvalidParameter;
  GpBitmap* made = nullptr;
  Status status =
      GdipCreateBitmapFromScan0(dib.width, height, 0, PixelFormat32bppRGB, nullptr, &made);
  if (status != Ok) return status;
  gdip::Bitmap* target = gdip::AsBitmap(made);
  // Neither format has alpha, so the fourth byte of a 32 bit pixel is dropped and alpha reads as
  // 0xFF.
  PixelFormat rows = dib.bitCount == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up blocks hold the top row last.
    int32_t from = dib.height > 0 ? height - 1 - y : y;
    // With a height of 4 stored bottom-up, y 0 reads row 3.
    const uint8_t* source =
        static_cast<const uint8_t*>(dib.bits) + size_t(from) * size_t(dib.stride);
    gdip::RowToArgb(rows, source,
                    reinterpret_cast<uint32_t*>(target->top + size_t(y) * target->stride),
                    dib.width);
  }
  *bitmap = made;
  return Ok;
}
