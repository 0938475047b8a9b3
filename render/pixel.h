// The one pixel format of the system and the blend mode numbers.
#pragma once
#include <cstdint>

// 0xAARRGGBB in one 32-bit word; in memory the bytes are B, G, R, A. Every blend rule
// treats the four bytes alike, the alpha byte included.
using Pixel = uint32_t;

// Mode number of fills, blits, spans and sprites. 0, negative values and values above 9
// act as Copy; EffectiveMode is the one place that rule is applied.
using BlendMode = int32_t;

namespace Mode {
inline constexpr BlendMode Copy = 1;
inline constexpr BlendMode Alpha = 2;
inline constexpr BlendMode Add = 3;
inline constexpr BlendMode Sub = 4;
inline constexpr BlendMode Mul = 5;
inline constexpr BlendMode Half = 6;
inline constexpr BlendMode ThreeQuarters = 7;
inline constexpr BlendMode Quarter = 8;
inline constexpr BlendMode Lighten = 9;
inline constexpr int32_t Count = 10;  // table size for tables indexed by mode (index 0 unused)
}  // namespace Mode

constexpr BlendMode EffectiveMode(BlendMode mode) {
  return (mode < Mode::Copy || mode > Mode::Lighten) ? Mode::Copy : mode;
}
