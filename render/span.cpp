/*
 * Blends one colour into a run of pixels, through a scalar loop instantiated per mode and entry
 * points that call whichever routine RasterRoutines.Span holds.
 */
#include "render/span.h"

#include "render/blend_rules.h"
#include "render/dispatch.h"

template <BlendMode M>
void ScalarSpan(Pixel* first, Pixel colour, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) first[i] = blend_rules::Combine<M>(first[i], colour);
}

#define PLENWICK_SPAN_INSTANCE(name, number, lanes) \
  template void ScalarSpan<Mode::name>(Pixel*, Pixel, uint32_t);
// Explicit instantiation lets other source files link to ScalarSpan, whose body is visible only
// here.
PLENWICK_BLEND_MODES(PLENWICK_SPAN_INSTANCE)
#undef PLENWICK_SPAN_INSTANCE

void DrawSpan(Pixel* first, Pixel colour, uint32_t count, BlendMode mode) {
  // The mode indexes the table, so EffectiveMode must map out-of-range values first.
  RasterRoutines.Span[EffectiveMode(mode)](first, colour, count);
}

// SpanCopy, SpanAlpha, ... SpanLighten: one entry point per mode, straight to its table entry.
#define PLENWICK_SPAN_ENTRY(name, number, lanes)                \
  void Span##name(Pixel* first, Pixel colour, uint32_t count) { \
    RasterRoutines.Span[Mode::name](first, colour, count);      \
  }
PLENWICK_BLEND_MODES(PLENWICK_SPAN_ENTRY)
#undef PLENWICK_SPAN_ENTRY
