// The one pixel format of the system and the blend modes.
#pragma once
#include <cstdint>

// 0xAARRGGBB in one 32-bit word; in memory the bytes are B, G, R, A. Every blend rule
// treats the four bytes alike, the alpha byte included.
using Pixel = uint32_t;

// Mode number of fills, blits, spans and sprites. 0, negative values and values above 9
// act as Copy; EffectiveMode is the one place that rule is applied.
using BlendMode = int32_t;

// Every blend mode, once: X(Name, number, lanes). Everything written per mode (the Mode
// constants, the routine tables of each instruction set, the scalar instantiations, the
// per-mode span entry points, the rule switches) expands this list, so a mode is added or
// changed here alone. The numbers run 1, 2, 3, ... in list order (checked below), so a table
// indexed by mode is its index-0 entry followed by one entry per item. lanes is how the
// packed routines compute the rule: Bytes where packed-byte instructions give it directly,
// Words where an intermediate needs 16 bits (Mul's d * s, Alpha's d * 256 + (s - d) * a).
#define PLENWICK_BLEND_MODES(X) \
  X(Copy, 1, Bytes)             \
  X(Alpha, 2, Words)            \
  X(Add, 3, Bytes)              \
  X(Sub, 4, Bytes)              \
  X(Mul, 5, Words)              \
  X(Half, 6, Bytes)             \
  X(ThreeQuarters, 7, Bytes)    \
  X(Quarter, 8, Bytes)          \
  X(Lighten, 9, Bytes)

namespace Mode {
#define PLENWICK_MODE_CONSTANT(name, number, lanes) inline constexpr BlendMode name = number;
PLENWICK_BLEND_MODES(PLENWICK_MODE_CONSTANT)
#undef PLENWICK_MODE_CONSTANT
// Table size for tables indexed by mode (index 0 unused): one past the last mode.
#define PLENWICK_MODE_ONE(name, number, lanes) +1
inline constexpr int32_t Count = 1 PLENWICK_BLEND_MODES(PLENWICK_MODE_ONE);
#undef PLENWICK_MODE_ONE
}  // namespace Mode

namespace mode_detail {
#define PLENWICK_MODE_NUMBER(name, number, lanes) number,
inline constexpr BlendMode Numbers[] = {PLENWICK_BLEND_MODES(PLENWICK_MODE_NUMBER)};
#undef PLENWICK_MODE_NUMBER
constexpr bool NumberedInListOrder() {
  for (int32_t i = 0; i < Mode::Count - 1; ++i)
    if (Numbers[i] != i + 1) return false;
  return true;
}
static_assert(NumberedInListOrder(), "blend modes must be numbered 1, 2, 3, ... in list order");
}  // namespace mode_detail

// How the packed routines compute each mode, indexed by mode (index 0 as Copy).
enum class Lanes : int32_t { Bytes, Words };
#define PLENWICK_MODE_LANES(name, number, lanes) , Lanes::lanes
inline constexpr Lanes ModeLanes[Mode::Count] = {
    Lanes::Bytes PLENWICK_BLEND_MODES(PLENWICK_MODE_LANES)};
#undef PLENWICK_MODE_LANES

constexpr BlendMode EffectiveMode(BlendMode mode) {
  return (mode < Mode::Copy || mode >= Mode::Count) ? Mode::Copy : mode;
}
