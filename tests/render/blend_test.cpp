// The blend rules byte by byte, the whole-pixel reference, the linear blends and the noise.
#include "render/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "raster_support.h"
#include "render/blend_rules.h"

namespace {
using raster_test::ExpectedByte;
// The result stays a signed int so that a rule going below zero can be seen before it is cast. The
// weight a matters to Mode::Alpha alone.
int Expected(BlendMode mode, int d, int s, int a) { return ExpectedByte(mode, d, s, a); }

// Copies one byte into all four lanes: 0x7F becomes 0x7F7F7F7F. The byte must be at most 255, or
// it carries into the next lane.
Pixel Splat(uint32_t byte) { return byte * 0x01010101u; }

TEST(BlendRules, EveryByteRuleMatchesTheTableForAllPairs) {
  // Modes are plain integers here, so a mode numbered outside Copy to Lighten is not covered by
  // this loop.
  for (BlendMode mode = Mode::Copy; mode <= Mode::Lighten; ++mode) {
    // Alpha is checked for all 256 weights, about 16.7 million triples; the other modes need one
    // pass over the 65536 pairs, with a = 0.
    const int alphas = mode == Mode::Alpha ? 256 : 1;
    for (int a = 0; a < alphas; ++a)
      for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) {
          const int want = Expected(mode, d, s, a);
          // The range is checked before the cast below, which would turn a negative value into a
          // huge unsigned one.
          ASSERT_GE(want, 0);
          ASSERT_LE(want, 255);
          ASSERT_EQ(blend_rules::ByteFor(mode, d, s, a), uint32_t(want))
              << "mode " << mode << " d " << d << " s " << s << " a " << a;
        }
  }
}

// BlendPixel on whole pixels: each byte independently, the alpha byte included and, for
// Alpha, the weight taken from the source's alpha byte.
TEST(BlendRules, BlendPixelAppliesTheRuleToAllFourBytes) {
  for (BlendMode mode = Mode::Copy; mode <= Mode::Lighten; ++mode)
    for (int d = 0; d < 256; d += 3)
      for (int s = 0; s < 256; s += 5) {
        // Distinct bytes in every lane, the source's alpha byte fixed by s.
        const Pixel dp = uint32_t(d) << 24 | uint32_t(255 - d) << 16 | uint32_t(d ^ 0x5A) << 8 |
                         uint32_t((d * 7) & 0xFF);
        // For s = 1 this is 0x0103FEA4. Unequal lanes expose a rule that reads or writes the wrong
        // byte.
        const Pixel sp = uint32_t(s) << 24 | uint32_t((s * 3) & 0xFF) << 16 |
                         uint32_t(255 - s) << 8 | uint32_t(s ^ 0xA5);
        // The top byte of sp is s, so this is the weight BlendPixel must find for itself.
        const int a = s;
        Pixel want = 0;
        for (int shift = 0; shift < 32; shift += 8)
          want |= uint32_t(Expected(mode, (dp >> shift) & 0xFF, (sp >> shift) & 0xFF, a)) << shift;
        ASSERT_EQ(BlendPixel(mode, dp, sp), want) << "mode " << mode;
      }
}

// Literal results pin the rounding. Alpha weighs over 256 and rounds down: d = 0xFF, s = 0x80, a =
// 128 gives (255 * 128 + 128 * 128) / 256 = 191.5, so 0xBF. Half rounds up instead, 0 and 1 giving
// 1. Add and Sub stop at 255 and 0, and the mode numbers 0, 10, -1 and INT32_MIN act as Copy.
TEST(BlendRules, KnownPixels) {
  struct Case {
    BlendMode mode;
    Pixel d, s, want;
  } cases[] = {
      {Mode::Alpha, 0x00000000u, 0xFF102030u, 0xFE0F1F2Fu},
      {Mode::Alpha, 0xFF0000FFu, 0x80FF0000u, 0xBF7F007Fu},
      {Mode::Alpha, 0x12345678u, 0x00FFFFFFu, 0x12345678u},
      {Mode::Mul, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},
      {Mode::Half, 0x00000000u, 0x01010101u, 0x01010101u},
      {Mode::ThreeQuarters, 0x00000000u, 0xFFFFFFFFu, 0xC0C0C0C0u},
      {Mode::Quarter, 0x00000000u, 0xFFFFFFFFu, 0x40404040u},
      {Mode::Add, 0x80808080u, 0x90909090u, 0xFFFFFFFFu},
      {Mode::Sub, 0x10101010u, 0x20202020u, 0x00000000u},
      {Mode::Sub, 0x10305070u, 0x20202020u, 0x00103050u},
      {Mode::Lighten, 0x12345678u, 0x87654321u, 0x87655678u},
      {Mode::Copy, 0x12345678u, 0x87654321u, 0x87654321u},
      {0, 0x12345678u, 0x87654321u, 0x87654321u},
      {10, 0x12345678u, 0x87654321u, 0x87654321u},
      {-1, 0x12345678u, 0x87654321u, 0x87654321u},
      {INT32_MIN, 0x12345678u, 0x87654321u, 0x87654321u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendPixel(c.mode, c.d, c.s), c.want)
        << "mode " << c.mode << std::hex << " d " << c.d << " s " << c.s;
}

TEST(LerpColour, MatchesTheAlphaArithmeticWithAnExplicitFactor) {
  EXPECT_EQ(LerpColour(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
  EXPECT_EQ(LerpColour(0x12345678u, 0x9ABCDEF0u, 0), 0x12345678u);
  // Even the largest factor falls short of the second colour: 255 * 255 / 256 rounds down to 254.
  EXPECT_EQ(LerpColour(0x00000000u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
  // Every (a, b, t), each byte value in all four bytes at once.
  for (int t = 0; t < 256; ++t)
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        const uint32_t want = uint32_t(Expected(Mode::Alpha, a, b, t));
        ASSERT_EQ(LerpColour(Splat(a), Splat(b), t), Splat(want)) << a << " " << b << " " << t;
      }
  // Equal lanes cannot show one lane leaking into another or two being swapped, so mixed words are
  // tried as well.
  raster_test::Bytes bytes(99);
  for (int i = 0; i < 200000; ++i) {
    const Pixel a = bytes.Pixel32(), b = bytes.Pixel32();
    const int t = int(bytes.Byte());
    Pixel want = 0;
    for (int shift = 0; shift < 32; shift += 8)
      want |= uint32_t(Expected(Mode::Alpha, (a >> shift) & 0xFF, (b >> shift) & 0xFF, t)) << shift;
    ASSERT_EQ(LerpColour(a, b, t), want) << std::hex << a << " " << b << " " << std::dec << t;
  }
  Pixel p = 0x00FF00FFu;
  // LerpPixel changes the pixel in place and must agree with LerpColour.
  LerpPixel(&p, 0xFF00FF00u, 64);
  EXPECT_EQ(p, LerpColour(0x00FF00FFu, 0xFF00FF00u, 64));
}

TEST(LerpColour, FactorsOutsideTheByteRangeAreClamped) {
  // Out of range factors would otherwise carry one byte's result into its neighbour.
  EXPECT_EQ(LerpColour(0x10203040u, 0xF0E0D0C0u, -5), 0x10203040u);
  EXPECT_EQ(LerpColour(0x10203040u, 0xF0E0D0C0u, 1000), LerpColour(0x10203040u, 0xF0E0D0C0u, 255));
}

TEST(Noise, ZeroAmplitudeReturnsTheColourAndDrawsNothing) {
  SetNoiseState(1);
  // The top byte 0x12 survives here, whereas a non-zero amplitude sets it to 0xFF.
  EXPECT_EQ(ColourNoise(0x12345678u, 0), 0x12345678u);
  EXPECT_EQ(BrightnessNoise(0x00345678u, 0), 0x00345678u);
  EXPECT_EQ(NoiseState(), 1u);
}

TEST(Noise, ColourNoiseDrawsBlueGreenRedInTurn) {
  // From state 1 the generator yields 41, 18467, 6334, 26500. With amplitude 100 those
  // give offsets -99, +13, -60 (blue, green, red), and 26500 gives +62.
  SetNoiseState(1);
  // Blue is 128 - 99 = 29 (0x1D), green 128 + 13 = 141 (0x8D), red 128 - 60 = 68 (0x44).
  EXPECT_EQ(ColourNoise(0x00808080u, 100), 0xFF448D1Du);
  // Depends on the call above having drawn exactly three values. One draw moves all three channels
  // alike: 128 + 62 = 190 (0xBE).
  EXPECT_EQ(BrightnessNoise(0x00808080u, 100), 0xFFBEBEBEu);
}

TEST(Noise, OffsetsStayWithinTheAmplitudeAndChannelsClamp) {
  SetNoiseState(12345);
  for (int i = 0; i < 2000; ++i) {
    const Pixel c = ColourNoise(0x00808080u, 20);
    EXPECT_EQ(c >> 24, 0xFFu);
    for (int shift = 0; shift < 24; shift += 8) {
      const int v = int((c >> shift) & 0xFF);
      // With 128 as the middle and an amplitude of 20, the range is 108 to 148, so clamping cannot
      // hide an offset that is too large.
      ASSERT_GE(v, 128 - 20);
      ASSERT_LE(v, 128 + 20);
    }
  }
  // Huge amplitudes clamp every channel to its end instead of wrapping.
  for (int i = 0; i < 100; ++i) {
    const Pixel c = BrightnessNoise(0x00808080u, INT32_MAX);
    // The channels share one offset, so they reach the same end together and no mixed colour may
    // appear.
    EXPECT_TRUE(c == 0xFF000000u || c == 0xFFFFFFFFu) << std::hex << c;
  }
}
}  // namespace
