// Graphics contexts over bitmaps: clearing and drawing one bitmap into another with
// resampling. The resampler is a separable cubic (Catmull-Rom, a = -0.5) whose support
// widens with the reduction factor when it shrinks, so downscaling averages every source
// pixel instead of aliasing. It works in premultiplied alpha, so transparent pixels give
// no colour to their neighbours, and draws over the target with source-over blending.
//
// Source positions beyond the picture follow the wrap mode of the image attributes: tiled
// or mirrored copies of the picture, or, by default and with WrapModeClamp, transparent.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compat/gdiplus/picture.h"

using namespace Gdiplus;

namespace gdip {

// Ties a drawing context to the bitmap it paints into. The target is a plain pointer that nothing
// here frees, so the bitmap has to outlive the context.
struct Graphics : GpGraphics {
  Bitmap* target;
  InterpolationMode interpolation = InterpolationModeBilinear;
  PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
  SmoothingMode smoothing = SmoothingModeNone;
};

struct Attributes : GpImageAttributes {
  WrapMode wrap = WrapModeClamp;
};

namespace {

// The handles given out are made as Graphics objects, which is what makes this unchecked downcast
// valid. It must not be given any other kind of GpGraphics.
Graphics* AsGraphics(GpGraphics* g) { return static_cast<Graphics*>(g); }

// Gives 1 at distance 0 and 0 at distances 1 and 2, so a copy at scale 1 on whole pixels keeps its
// values. In between it goes below zero: Cubic(0.5) is 0.5625 and Cubic(1.5) is -0.0625. Those
// negative weights are why the blend later clamps alpha and colour.
float Cubic(float x) {
  x = std::fabs(x);
  if (x < 1.0f) return (1.5f * x - 2.5f) * x * x + 1.0f;
  if (x < 2.0f) return ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
  return 0.0f;
}

// Maps a source index outside [0, size) per the wrap rule; -1 means transparent.
int32_t WrapIndex(int64_t j, int32_t size, bool tile, bool flip) {
  if (j >= 0 && j < size) return int32_t(j);
  if (!tile) return -1;
  if (!flip) {
    // The remainder takes the sign of j, so negatives need size added: with size 4, j = -1 gives
    // -1 and then 3, the last pixel.
    int64_t m = j % size;
    return int32_t(m < 0 ? m + size : m);
  }
  // A mirrored tiling repeats every two copies, the second one reversed. With size 4 the period is
  // 8: j = 4 gives 8 - 1 - 4 = 3 and j = -1 becomes 7, then 0, so the edge pixel appears twice in
  // a row.
  int64_t period = 2 * int64_t(size);
  int64_t m = j % period;
  if (m < 0) m += period;
  return int32_t(m < size ? m : period - 1 - m);
}

// Filter taps of one axis: for each of count target pixels, the source indices (-1 for
// transparent) and weights that make it.
struct Taps {
  // Both arrays hold perPixel entries for each target pixel, so tap k of pixel i is at i *
  // perPixel + k.
  int32_t perPixel = 0;
  int32_t* index = nullptr;
  float* weight = nullptr;
  // Frees whatever Build managed to allocate, including after it failed halfway. Build overwrites
  // the pointers without freeing them, so call it once per object, and do not copy a Taps, since
  // both copies would free the same arrays.
  ~Taps() {
    std::free(index);
    std::free(weight);
  }
  // Needs count and size above zero. It returns false only when memory runs out.
  bool Build(int32_t count, double start, double length, int32_t size, bool tile, bool flip) {
    double scale = length / count;  // source pixels per target pixel
    // When shrinking, the filter is stretched by the scale so that no source pixel is skipped.
    // Taking 300 pixels to 100 gives scale 3, support 6 and 13 taps; enlarging keeps support 2 and
    // 5 taps.
    double widen = scale > 1.0 ? scale : 1.0;
    double support = 2.0 * widen;
    // The extra tap covers a window that starts inside a pixel: with centre 2.25 and support 2 it
    // runs from 0.25 to 4.25 and touches the five pixels 0 to 4.
    perPixel = int32_t(std::ceil(2.0 * support)) + 1;
    index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(perPixel) * size_t(count)));
    weight = static_cast<float*>(std::malloc(sizeof(float) * size_t(perPixel) * size_t(count)));
    if (!index || !weight) return false;
    for (int32_t i = 0; i < count; ++i) {
      // With start 0 and scale 2, target pixel 0 has its centre at 1.0, the border of source
      // pixels 0 and 1, which therefore weigh the same.
      double centre = start + (i + 0.5) * scale;  // pixel j covers [j, j + 1)
      int64_t first = int64_t(std::floor(centre - support));
      float total = 0.0f;
      int32_t* ix = index + size_t(i) * perPixel;
      float* wt = weight + size_t(i) * perPixel;
      for (int32_t k = 0; k < perPixel; ++k) {
        int64_t j = first + k;
        // The weight comes from the position before wrapping; wrapping only changes which pixel is
        // read there.
        float w = Cubic(float((double(j) + 0.5 - centre) / widen));
        ix[k] = WrapIndex(j, size, tile, flip);
        wt[k] = w;
        total += w;
      }
      // Makes the weights sum to 1, so flat areas keep their brightness. Transparent taps count in
      // the total too, which lets the picture's edge fade out instead of being scaled back up to
      // opaque.
      if (total != 0.0f)
        for (int32_t k = 0; k < perPixel; ++k) wt[k] /= total;
    }
    return true;
  }
};

// Writes red, green, blue, alpha, all on a 0 to 255 scale. For 0x80FF0000 that is about 128, 0, 0,
// 128.
inline void Premultiplied(uint32_t p, float* out) {
  float a = float(p >> 24) * (1.0f / 255.0f);
  out[0] = float((p >> 16) & 0xFF) * a;
  out[1] = float((p >> 8) & 0xFF) * a;
  out[2] = float(p & 0xFF) * a;
  out[3] = float(p >> 24);
}

}  // namespace

}  // namespace gdip

using gdip::AsBitmap;
using gdip::AsGraphics;

extern "C" {

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateImageAttributes(GpImageAttributes** attributes) {
  if (!attributes) return InvalidParameter;
  *attributes = new (std::nothrow) gdip::Attributes;
  return *attributes ? Ok : OutOfMemory;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  if (!attributes) return InvalidParameter;
  // The cast back to the allocated type lets delete run on the whole object without relying on a
  // virtual destructor in the base.
  delete static_cast<gdip::Attributes*>(attributes);
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetImageAttributesWrapMode(
    GpImageAttributes* attributes, WrapMode wrap, ARGB, BOOL) {
  if (!attributes || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
  static_cast<gdip::Attributes*>(attributes)->wrap = wrap;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageGraphicsContext(GpImage* image,
                                                                     GpGraphics** graphics) {
  if (!image || !graphics) return InvalidParameter;
  *graphics = nullptr;
  gdip::Bitmap* target = AsBitmap(image);
  if (!gdip::FormatSupported(target->format)) return OutOfMemory;  // as for indexed formats
  gdip::Graphics* made = new (std::nothrow) gdip::Graphics;
  if (!made) return OutOfMemory;
  // The context only borrows the bitmap; deleting the context leaves it alone.
  made->target = target;
  *graphics = made;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  delete AsGraphics(graphics);
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetInterpolationMode(GpGraphics* graphics,
                                                                  InterpolationMode mode) {
  if (!graphics || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
    return InvalidParameter;
  AsGraphics(graphics)->interpolation = mode;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetPixelOffsetMode(GpGraphics* graphics,
                                                                PixelOffsetMode mode) {
  if (!graphics || mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf)
    return InvalidParameter;
  AsGraphics(graphics)->pixelOffset = mode;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetSmoothingMode(GpGraphics* graphics,
                                                              SmoothingMode mode) {
  if (!graphics || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
    return InvalidParameter;
  AsGraphics(graphics)->smoothing = mode;
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGraphicsClear(GpGraphics* graphics, ARGB colour) {
  if (!graphics) return InvalidParameter;
  gdip::Bitmap* t = AsGraphics(graphics)->target;
  // Clearing replaces pixels rather than blending, so colour 0 empties a bitmap with alpha. In a
  // format without alpha the value is forced opaque.
  uint32_t value = gdip::FormatHasAlpha(t->format) ? colour : (colour | 0xFF000000u);
  uint32_t* row = static_cast<uint32_t*>(std::malloc(size_t(t->width) * 4));
  if (!row) return OutOfMemory;
  for (int32_t x = 0; x < t->width; ++x) row[x] = value;
  // The same ARGB row is converted into the storage format once per target row. The offset is
  // computed as ptrdiff_t, so a large product is not cut to 32 bits.
  for (int32_t y = 0; y < t->height; ++y)
    gdip::RowFromArgb(t->storage, row, t->top + ptrdiff_t(y) * t->stride, t->width);
  std::free(row);
  return Ok;
}

// Every interpolation mode is drawn with the high-quality cubic, and pixel centres sit at
// half-integer positions (the high-quality pixel offset); the callers ask for exactly that.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDrawImageRectRectI(
    GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight, INT srcx,
    INT srcy, INT srcwidth, INT srcheight, GpUnit srcUnit, const GpImageAttributes* attributes,
    DrawImageAbort, VOID*) {
  if (!graphics || !image) return InvalidParameter;
  if (srcUnit != UnitPixel) return NotImplemented;
  if (dstwidth < 0 || dstheight < 0 || srcwidth < 0 || srcheight < 0) return NotImplemented;
  // Has to come before the scales are computed, which divide by the destination size.
  if (dstwidth == 0 || dstheight == 0 || srcwidth == 0 || srcheight == 0) return Ok;
  gdip::Bitmap* target = AsGraphics(graphics)->target;
  const gdip::Bitmap* source = AsBitmap(image);
  WrapMode wrap =
      attributes ? static_cast<const gdip::Attributes*>(attributes)->wrap : WrapModeClamp;
  bool tile = wrap != WrapModeClamp;
  bool flipX = wrap == WrapModeTileFlipX || wrap == WrapModeTileFlipXY;
  bool flipY = wrap == WrapModeTileFlipY || wrap == WrapModeTileFlipXY;

  // Only the part of the destination inside the target is computed.
  int32_t x0 = dstx < 0 ? 0 : dstx, y0 = dsty < 0 ? 0 : dsty;
  // The sums are made in 64 bits because a position plus a size can pass the range of INT.
  int64_t x1 = int64_t(dstx) + dstwidth, y1 = int64_t(dsty) + dstheight;
  if (x1 > target->width) x1 = target->width;
  if (y1 > target->height) y1 = target->height;
  // Past this point outW and outH are at least 1, as Build requires.
  if (x0 >= x1 || y0 >= y1) return Ok;
  int32_t outW = int32_t(x1 - x0), outH = int32_t(y1 - y0);

  // Their destructors release the filter arrays on every return below.
  gdip::Taps across, down;
  double scaleX = double(srcwidth) / dstwidth, scaleY = double(srcheight) / dstheight;
  // The scale comes from the full rectangles and the start is moved by what was clipped. With dstx
  // = -10, dstwidth = 100 and srcwidth = 200 the scale is 2, so sampling starts at srcx + 20. The
  // wrap limit is the whole picture, so taps near the edge of the source rectangle may read
  // picture pixels just outside it.
  if (!across.Build(outW, srcx + (x0 - dstx) * scaleX, outW * scaleX, source->width, tile, flipX) ||
      !down.Build(outH, srcy + (y0 - dsty) * scaleY, outH * scaleY, source->height, tile, flipY))
    return OutOfMemory;

  // Pass 1: every source row filtered across into outW premultiplied pixels.
  size_t middleBytes = size_t(source->height) * size_t(outW) * 4 * sizeof(float);
  // Each intermediate pixel takes 16 bytes, so this allows 2^27 of them, counted as source height
  // times outW.
  if (middleBytes > (size_t(1) << 31)) return OutOfMemory;
  float* middle = static_cast<float*>(std::malloc(middleBytes));
  float* row = static_cast<float*>(std::malloc(size_t(source->width) * 4 * sizeof(float)));
  // Holds source rows in pass 1 and target rows in pass 2, hence the larger of the two widths.
  uint32_t* argb =
      static_cast<uint32_t*>(std::malloc(size_t(source->width > outW ? source->width : outW) * 4));
  float* column = static_cast<float*>(std::malloc(size_t(outW) * 4 * sizeof(float)));
  if (!middle || !row || !argb || !column) {
    std::free(middle);
    std::free(row);
    std::free(argb);
    std::free(column);
    return OutOfMemory;
  }
  // The whole source is read into middle before the target is written, so drawing a bitmap onto
  // itself still samples the old pixels.
  gdip::PixelSource pixels = source->Source();
  for (int32_t y = 0; y < source->height; ++y) {
    pixels.Row(y, argb);
    for (int32_t x = 0; x < source->width; ++x) gdip::Premultiplied(argb[x], row + 4 * size_t(x));
    float* out = middle + size_t(y) * size_t(outW) * 4;
    for (int32_t i = 0; i < outW; ++i) {
      float sum[4] = {0, 0, 0, 0};
      const int32_t* ix = across.index + size_t(i) * across.perPixel;
      const float* wt = across.weight + size_t(i) * across.perPixel;
      for (int32_t k = 0; k < across.perPixel; ++k) {
        if (ix[k] < 0) continue;
        const float* p = row + 4 * size_t(ix[k]);
        for (int c = 0; c < 4; ++c) sum[c] += wt[k] * p[c];
      }
      std::memcpy(out + 4 * size_t(i), sum, sizeof sum);
    }
  }

  // Pass 2: down each column, then source-over onto the target.
  bool opaqueTarget = !gdip::FormatHasAlpha(target->format);
  for (int32_t j = 0; j < outH; ++j) {
    std::memset(column, 0, size_t(outW) * 4 * sizeof(float));
    const int32_t* ix = down.index + size_t(j) * down.perPixel;
    const float* wt = down.weight + size_t(j) * down.perPixel;
    // Adds up whole weighted rows, which walks middle in memory order instead of jumping from row
    // to row for each column.
    for (int32_t k = 0; k < down.perPixel; ++k) {
      if (ix[k] < 0) continue;
      const float* in = middle + size_t(ix[k]) * size_t(outW) * 4;
      for (size_t n = 0; n < size_t(outW) * 4; ++n) column[n] += wt[k] * in[n];
    }
    uint8_t* targetRow = target->top + ptrdiff_t(y0 + j) * target->stride +
                         ptrdiff_t(x0) * gdip::FormatBytes(target->storage);
    // Fetches the present target pixels for blending; argb then receives the results and goes back
    // to the same place.
    gdip::RowToArgb(target->storage, targetRow, argb, outW);
    for (int32_t i = 0; i < outW; ++i) {
      float* s = column + 4 * size_t(i);
      float sa = s[3] < 0.0f ? 0.0f : s[3] > 255.0f ? 255.0f : s[3];
      float d[4];
      gdip::Premultiplied(argb[i], d);
      // The share of the target that still shows. With sa = 128 over an opaque pixel, keep is
      // about 0.498 and the alpha sum is 128 + 127 = 255.
      float keep = 1.0f - sa / 255.0f;
      float a = sa + d[3] * keep;
      uint32_t out = 0;
      // With no alpha at all the pixel stays 0, which also avoids dividing by zero.
      if (a > 0.0f) {
        uint32_t channel[3];
        for (int c = 0; c < 3; ++c) {
          float v = s[c] < 0.0f ? 0.0f : s[c] > sa ? sa : s[c];  // colour never above its alpha
          float premultiplied = v + d[c] * keep;
          // Undoes the premultiplication: a red of 128 at alpha 128 becomes 255 again. The cap on
          // the next line keeps each channel within its byte before the shifts.
          float plain = premultiplied * 255.0f / a;
          channel[c] = uint32_t(plain >= 255.0f ? 255.0f : plain + 0.5f);
        }
        uint32_t alpha = uint32_t(a + 0.5f);
        if (alpha > 255) alpha = 255;
        out = (alpha << 24) | (channel[0] << 16) | (channel[1] << 8) | channel[2];
      }
      if (opaqueTarget) out |= 0xFF000000u;
      argb[i] = out;
    }
    gdip::RowFromArgb(target->storage, argb, targetRow, outW);
  }
  std::free(middle);
  std::free(row);
  std::free(argb);
  std::free(column);
  return Ok;
}

}  // extern "C"
