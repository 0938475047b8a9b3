#include "render/blend.h"

#include "render/blend_rules.h"

namespace {
// Each thread draws its own sequence, so two threads never race on the state.
thread_local uint32_t Noise = 1;

int32_t NextRandom() {
  Noise = Noise * 214013u + 2531011u;
  return int32_t((Noise >> 16) & 0x7FFFu);
}

// The offset is computed in single precision in exactly this order, so the same draws give
// the same offsets on every build. 2 * n is formed in 64 bits so no amplitude overflows.
int64_t NoiseOffset(int32_t n, int32_t r) {
  float v = float(r) * float(2 * int64_t(n));
  v = v * 0.000030518509f;
  v = v + float(-int64_t(n));
  v = v + 0.5f;
  return int64_t(v);
}

uint32_t AddClamped(uint32_t channel, int64_t offset) {
  const int64_t v = int64_t(channel) + offset;
  return v < 0 ? 0u : (v > 255 ? 255u : uint32_t(v));
}

Pixel WithOffsets(Pixel c, int64_t blue, int64_t green, int64_t red) {
  return 0xFF000000u | AddClamped((c >> 16) & 0xFFu, red) << 16 |
         AddClamped((c >> 8) & 0xFFu, green) << 8 | AddClamped(c & 0xFFu, blue);
}
}  // namespace

Pixel BlendPixel(BlendMode mode, Pixel d, Pixel s) {
  switch (EffectiveMode(mode)) {
#define PLENWICK_COMBINE_CASE(name, number, lanes) \
  case Mode::name: return blend_rules::Combine<Mode::name>(d, s);
    PLENWICK_BLEND_MODES(PLENWICK_COMBINE_CASE)
#undef PLENWICK_COMBINE_CASE
    default: return s;
  }
}

// Two bytes per multiply: a byte pair sits in the two 16-bit halves of a word, and
// x * (256 - t) + y * t <= 65280 per half, so neither half carries into the other. That sum
// is the same integer as x * 256 + (y - x) * t.
Pixel LerpColour(Pixel a, Pixel b, int32_t t) {
  const uint32_t w = t < 0 ? 0u : (t > 255 ? 255u : uint32_t(t));
  const uint32_t keep = 256u - w;
  const uint32_t even = (a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * w;
  const uint32_t odd = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * w;
  return ((even >> 8) & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

void LerpPixel(Pixel* p, Pixel c, int32_t t) { *p = LerpColour(*p, c, t); }

Pixel ColourNoise(Pixel c, int32_t amplitude) {
  if (amplitude == 0) return c;
  const int64_t blue = NoiseOffset(amplitude, NextRandom());
  const int64_t green = NoiseOffset(amplitude, NextRandom());
  const int64_t red = NoiseOffset(amplitude, NextRandom());
  return WithOffsets(c, blue, green, red);
}

Pixel BrightnessNoise(Pixel c, int32_t amplitude) {
  if (amplitude == 0) return c;
  const int64_t offset = NoiseOffset(amplitude, NextRandom());
  return WithOffsets(c, offset, offset, offset);
}

uint32_t NoiseState() { return Noise; }
void SetNoiseState(uint32_t state) { Noise = state; }
