#include "render/span.h"

#include "render/blend_rules.h"
#include "render/dispatch.h"

template <BlendMode M>
void ScalarSpan(Pixel* first, Pixel colour, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) first[i] = blend_rules::Combine<M>(first[i], colour);
}

template void ScalarSpan<Mode::Copy>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Alpha>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Add>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Sub>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Mul>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Half>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::ThreeQuarters>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Quarter>(Pixel*, Pixel, uint32_t);
template void ScalarSpan<Mode::Lighten>(Pixel*, Pixel, uint32_t);

void DrawSpan(Pixel* first, Pixel colour, uint32_t count, BlendMode mode) {
  RasterRoutines.Span[EffectiveMode(mode)](first, colour, count);
}

void SpanCopy(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Copy](first, colour, count);
}
void SpanAlpha(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Alpha](first, colour, count);
}
void SpanAdd(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Add](first, colour, count);
}
void SpanSub(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Sub](first, colour, count);
}
void SpanMul(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Mul](first, colour, count);
}
void SpanHalf(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Half](first, colour, count);
}
void SpanThreeQuarters(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::ThreeQuarters](first, colour, count);
}
void SpanQuarter(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Quarter](first, colour, count);
}
void SpanLighten(Pixel* first, Pixel colour, uint32_t count) {
  RasterRoutines.Span[Mode::Lighten](first, colour, count);
}
