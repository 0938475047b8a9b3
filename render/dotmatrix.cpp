/*
 * Turns a block of source pixels into a grid of discs. DrawDotMatrix works out the first centre
 * and the pitch, then picks one of three colour functors from the settings. DrawDots is
 * instantiated for each functor, so that choice is not repeated per dot; it walks the rows from
 * the top and hands each dot to DrawDisc.
 */
#include "render/dotmatrix.h"

#include <limits>

#include "render/blend.h"
#include "render/bytes.h"
#include "render/disc.h"
#include "render/misuse.h"

Pixel DotTint = 0xFFFFFFFFu;
int32_t DotJitter = 0;
int32_t DotJitterKind = 1;

namespace {

struct PlainColour {
  Pixel operator()(Pixel p) const { return p; }
};

struct TintColour {
  Pixel tint;
  Pixel operator()(Pixel p) const { return MulBytes(p, tint); }
};

struct NoiseColour {
  Pixel tint;
  int32_t amplitude;
  bool brightness;
  Pixel operator()(Pixel p) const {
    const Pixel t = brightness ? BrightnessNoise(tint, amplitude) : ColourNoise(tint, amplitude);
    return MulBytes(p, t);
  }
};

inline bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Positions are kept in 64 bits: a dot whose centre leaves the int32 range lies far
// outside any viewport, so it is skipped rather than wrapped onto the picture.
template <class ColourRule>
void DrawDots(int64_t x0, int64_t y0, float radius, int64_t pitch, int32_t width, int32_t height,
              const Pixel* pixels, int64_t slant, BlendMode mode, ColourRule colourOf) {
  for (int32_t i = 0; i < height; ++i) {
    // The halving rounds down: a pitch of 9 moves odd rows by 4. Otherwise, height 4 and slant 3
    // give offsets 9, 6, 3, 0.
    const int64_t offset =
        slant == StaggeredRows ? ((i & 1) * pitch) >> 1 : int64_t(height - 1 - i) * slant;
    const int64_t y = y0 + int64_t(i) * pitch;
    const Pixel* row = pixels + int64_t(i) * width;
    int64_t x = x0 + offset;
    for (int32_t j = 0; j < width; ++j, x += pitch) {
      // Computed even for a dot that is then skipped, so the noise calls stay at one per source
      // pixel.
      const Pixel colour = colourOf(row[j]);
      if (FitsInt32(x) && FitsInt32(y)) DrawDisc(int32_t(x), int32_t(y), radius, colour, mode);
    }
  }
}

}  // namespace

void DrawDotMatrix(int32_t left, int32_t top, BlendMode mode, int32_t width, int32_t height,
                   const Pixel* pixels, int32_t scale, int32_t gap, int32_t slant) {
  PLENWICK_CHECK_DRAWING("DrawDotMatrix");
  if (width <= 0 || height <= 0 || pixels == nullptr) return;
  const float radius = float(scale) * 0.5f;
  const int64_t pitch = int64_t(scale) + gap;
  // The cast drops the fraction: left 10 gives 12 for scale 4 (12.501) and 13 for scale 5
  // (13.001).
  const int64_t x0 = int64_t(double(left) + (double(radius) + 0.501));
  const int64_t y0 = int64_t(double(top) + (double(radius) + 0.501));

  if (DotJitter != 0) {
    DrawDots(x0, y0, radius, pitch, width, height, pixels, slant, mode,
             NoiseColour{DotTint, DotJitter, DotJitterKind != 0});
  } else if ((DotTint & 0x00FFFFFFu) == 0x00FFFFFFu) {
    // Multiplying by 0xFF is not neutral, since (200 * 255) >> 8 is 199, so a white tint bypasses
    // it. The tint's alpha byte is not tested and has no effect here.
    DrawDots(x0, y0, radius, pitch, width, height, pixels, slant, mode, PlainColour{});
  } else {
    DrawDots(x0, y0, radius, pitch, width, height, pixels, slant, mode, TintColour{DotTint});
  }
}
