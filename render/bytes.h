// The byte helpers of the pixel format, written once: taking a pixel's channels apart and
// putting them together, one rule on each of the four bytes, and the packed forms of the
// products with an 8-bit factor that blends, discs, dot-matrix tints and sprite tints use.
// Every rule ends in >> 8, as the blend rules do (255 with 255 gives 254), never in a
// division by 255. Plain integer code for the baseline files; the SIMD files have their own
// packed forms and the tests compare the two.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// The channels of 0xAARRGGBB, each 0..255.
constexpr uint32_t BlueOf(Pixel p) { return p & 0xFFu; }
constexpr uint32_t GreenOf(Pixel p) { return (p >> 8) & 0xFFu; }
constexpr uint32_t RedOf(Pixel p) { return (p >> 16) & 0xFFu; }
constexpr uint32_t AlphaOf(Pixel p) { return p >> 24; }
// The pixel of four channels, each 0..255.
constexpr Pixel PackPixel(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}
// p's colour bytes with alpha in place of its alpha byte.
constexpr Pixel WithAlpha(Pixel p, uint32_t alpha) { return (p & 0x00FFFFFFu) | alpha << 24; }

// rule(byte of a, byte of b) for each of the four bytes, alpha included; rule returns 0..255.
template <class Rule>
constexpr Pixel MapBytes(Pixel a, Pixel b, Rule rule) {
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= rule((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
  return out;
}

// (a * b) >> 8 on each byte, each byte of a with the same byte of b.
constexpr Pixel MulBytes(Pixel a, Pixel b) {
  return MapBytes(a, b, [](uint32_t x, uint32_t y) { return (x * y) >> 8; });
}
// min(a + b, 255) and max(a - b, 0) on each byte.
constexpr Pixel AddBytesSaturated(Pixel a, Pixel b) {
  return MapBytes(a, b, [](uint32_t x, uint32_t y) { return x + y > 255u ? 255u : x + y; });
}
constexpr Pixel SubBytesSaturated(Pixel a, Pixel b) {
  return MapBytes(a, b, [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; });
}

// The packed forms work on two bytes per multiply: the even bytes (B, R) and the odd bytes
// (G, A) each sit in the low halves of two 16-bit lanes of a word, and every product below
// stays at or below 255 * 256, so no lane carries into the next.

// (d * 256 + (s - d) * t) >> 8 on all four bytes, as d * (256 - t) + s * t, the same
// integer. t is 0..255: 0 gives d, 255 gives (d + 255 s) >> 8.
constexpr Pixel LerpBytes(Pixel d, Pixel s, uint32_t t) {
  const uint32_t u = 256u - t;
  const uint32_t even = (d & 0x00FF00FFu) * u + (s & 0x00FF00FFu) * t;
  const uint32_t odd = ((d >> 8) & 0x00FF00FFu) * u + ((s >> 8) & 0x00FF00FFu) * t;
  return ((even >> 8) & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

// (s * c) >> 8 on all four bytes, c 0..255.
constexpr Pixel ScaleBytes(Pixel s, uint32_t c) {
  return ((((s & 0x00FF00FFu) * c) >> 8) & 0x00FF00FFu) |
         ((((s >> 8) & 0x00FF00FFu) * c) & 0xFF00FF00u);
}
