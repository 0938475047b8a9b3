#include "render/blend.h"

#include "render/blend_rules.h"
#include "render/bytes.h"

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
  return PackPixel(0xFFu, AddClamped(RedOf(c), red), AddClamped(GreenOf(c), green),
                   AddClamped(BlueOf(c), blue));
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

Pixel LerpColour(Pixel a, Pixel b, int32_t t) {
  return LerpBytes(a, b, t < 0 ? 0u : (t > 255 ? 255u : uint32_t(t)));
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
