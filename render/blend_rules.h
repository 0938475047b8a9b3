// The per-byte blend rules, written once as the plain reference every faster routine is
// checked against. d is a destination byte, s the same byte of the source, a the source's
// alpha byte; all values are 0..255 and every rule applies to the alpha byte too.
//
//   Copy           s
//   Alpha          (d * 256 + (s - d) * a) >> 8   (a = 0 keeps d; a = 255 gives (d + 255 s) >> 8)
//   Add            min(d + s, 255)
//   Sub            max(d - s, 0)
//   Mul            (d * s) >> 8                   (255 with 255 gives 254)
//   Half           (d + s + 1) >> 1               (rounds up)
//   ThreeQuarters  h = (d + s + 1) >> 1, then (h + s + 1) >> 1
//   Quarter        h = (s + d + 1) >> 1, then (h + d + 1) >> 1
//   Lighten        max(d, s)
//
// The Alpha intermediate d * 256 + (s - d) * a lies in 0..65280, so 16-bit lanes hold it
// exactly; Mul's d * s is at most 65025. Only baseline files include this header: the SIMD
// files compute the same rules with packed instructions, and the tests compare the two.
#pragma once
#include <cstdint>

#include "render/bytes.h"
#include "render/pixel.h"

namespace blend_rules {

template <BlendMode M>
constexpr uint32_t Byte(uint32_t d, uint32_t s, uint32_t a) {
  if constexpr (M == Mode::Alpha) {
    return (d * 256u + s * a - d * a) >> 8;  // d * 256 >= d * a, so never negative
  } else if constexpr (M == Mode::Add) {
    return d + s > 255u ? 255u : d + s;
  } else if constexpr (M == Mode::Sub) {
    return d > s ? d - s : 0u;
  } else if constexpr (M == Mode::Mul) {
    return (d * s) >> 8;
  } else if constexpr (M == Mode::Half) {
    return (d + s + 1u) >> 1;
  } else if constexpr (M == Mode::ThreeQuarters) {
    const uint32_t h = (d + s + 1u) >> 1;
    return (h + s + 1u) >> 1;
  } else if constexpr (M == Mode::Quarter) {
    const uint32_t h = (s + d + 1u) >> 1;
    return (h + d + 1u) >> 1;
  } else if constexpr (M == Mode::Lighten) {
    return d > s ? d : s;
  } else {
    return s;  // Copy
  }
}

// One pixel: the rule on each of the four bytes, with a = the source pixel's alpha byte.
template <BlendMode M>
constexpr Pixel Combine(Pixel d, Pixel s) {
  if constexpr (M == Mode::Copy) {
    return s;
  } else {
    const uint32_t a = AlphaOf(s);
    return MapBytes(d, s, [a](uint32_t x, uint32_t y) { return Byte<M>(x, y, a); });
  }
}

// Runtime mode (already made effective) to the byte rule, for tests and BlendPixel.
constexpr uint32_t ByteFor(BlendMode mode, uint32_t d, uint32_t s, uint32_t a) {
  switch (mode) {
#define PLENWICK_BYTE_CASE(name, number, lanes) \
  case Mode::name: return Byte<Mode::name>(d, s, a);
    PLENWICK_BLEND_MODES(PLENWICK_BYTE_CASE)
#undef PLENWICK_BYTE_CASE
    default: return Byte<Mode::Copy>(d, s, a);
  }
}

}  // namespace blend_rules
