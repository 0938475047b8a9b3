#include "render/blit.h"

#include <algorithm>
#include <cstdint>

#include "render/blend_rules.h"
#include "render/dispatch.h"
#include "render/misuse.h"
#include "render/viewport.h"

template <BlendMode M>
void ScalarBlit(Pixel* destination, const Pixel* source, int32_t rowLength, int32_t width,
                int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < width; ++x)
      destination[x] = blend_rules::Combine<M>(destination[x], source[x]);
    destination = AdvanceBytes(destination, stride);
    source += rowLength;
  }
}

#define PLENWICK_BLIT_INSTANCE(name, number, lanes) \
  template void ScalarBlit<Mode::name>(Pixel*, const Pixel*, int32_t, int32_t, int32_t, int32_t);
PLENWICK_BLEND_MODES(PLENWICK_BLIT_INSTANCE)
#undef PLENWICK_BLIT_INSTANCE

void BlitPixels(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pixel* source,
                BlendMode mode, int32_t rowLength) {
  PLENWICK_CHECK_DRAWING("BlitPixels");
  if (!source) return;
  // 64-bit arithmetic: no coordinate the caller passes can overflow the clipping.
  const int64_t stepPerRow = rowLength == -1 ? int64_t(right) - left + 1 : rowLength;
  // Clip once, up front: the source start moves to the first visible pixel and the loop
  // counts shrink, so the inner loops never test coordinates.
  int64_t l = left, t = top, r = right, b = bottom;
  int64_t skipX = 0, skipY = 0;
  if (l < 0) {
    skipX = -l;
    l = 0;
  }
  r = std::min<int64_t>(r, Viewport.MaxX);
  if (t < 0) {
    skipY = -t;
    t = 0;
  }
  b = std::min<int64_t>(b, Viewport.MaxY);
  if (l > r || t > b) return;
  // A block wider than 2^31 pixels cannot exist; its row step would not fit the routines.
  if (stepPerRow > INT32_MAX || stepPerRow < INT32_MIN) return;

  source += intptr_t(skipY * stepPerRow + skipX);
  Pixel* destination = RowTable[t] + l;
  RasterRoutines.Blit[EffectiveMode(mode)](destination, source, int32_t(stepPerRow),
                                           int32_t(r - l + 1), int32_t(b - t + 1), Viewport.Stride);
}
