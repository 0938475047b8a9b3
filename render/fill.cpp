/*
 * Fills rectangles through the routine tables and defines the scalar fills those tables fall back
 * on. FillRect clips, finds the first pixel through RowTable and makes one table call for the
 * whole rectangle. The scalar routines do no clipping, so they rely on their caller for valid
 * bounds.
 */
#include "render/fill.h"

#include <algorithm>

#include "render/blend_rules.h"
#include "render/dispatch.h"
#include "render/misuse.h"
#include "render/viewport.h"

template <BlendMode M>
void ScalarFillRows(Pixel* first, Pixel colour, int32_t width, int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y, first = AdvanceBytes(first, stride))
    for (int32_t x = 0; x < width; ++x) first[x] = blend_rules::Combine<M>(first[x], colour);
}

template <BlendMode M>
void ScalarFillColumn(Pixel* first, Pixel colour, int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y, first = AdvanceBytes(first, stride))
    *first = blend_rules::Combine<M>(*first, colour);
}

// The template bodies are visible only here, so other files that take these routines' addresses
// need the explicit instantiations to link.
#define PLENWICK_FILL_INSTANCES(name, number, lanes)                                  \
  template void ScalarFillRows<Mode::name>(Pixel*, Pixel, int32_t, int32_t, int32_t); \
  template void ScalarFillColumn<Mode::name>(Pixel*, Pixel, int32_t, int32_t);
PLENWICK_BLEND_MODES(PLENWICK_FILL_INSTANCES)
#undef PLENWICK_FILL_INSTANCES

void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel colour,
              BlendMode mode) {
  PLENWICK_CHECK_DRAWING("FillRect");
  // Clip once, up front; the corners keep their order, so a reversed rectangle is empty.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, Viewport.MaxX);
  bottom = std::min(bottom, Viewport.MaxY);
  // Also catches rectangles wholly outside: with MaxX 639, left 700 stays above the clipped right.
  // Past this test, top is a valid row index.
  if (left > right || top > bottom) return;

  // The corners are inclusive, so left 3 and right 5 make a width of 3.
  const int32_t width = right - left + 1;
  const int32_t rows = bottom - top + 1;
  Pixel* first = RowTable[top] + left;
  const BlendMode m = EffectiveMode(mode);
  if (width == 1)
    RasterRoutines.FillColumn[m](first, colour, rows, Viewport.Stride);
  else
    RasterRoutines.FillRows[m](first, colour, width, rows, Viewport.Stride);
}
