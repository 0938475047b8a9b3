#include "render/dotmatrix.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "render/blend.h"
#include "render/disc.h"
#include "render/surface.h"
#include "render/viewport.h"

namespace {

constexpr SurfaceSlot kSlot = 6;
constexpr Pixel kBackground = 0xFF204060;
using Points = std::set<std::pair<int32_t, int32_t>>;

Pixel MultiplyBytes(Pixel a, Pixel b) {
  Pixel out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= ((((a >> sh) & 0xFFu) * ((b >> sh) & 0xFFu)) >> 8) << sh;
  return out;
}

class DotMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(CreateSurface(kSlot, 64, 64, -1), nullptr);
    Clear();
  }
  void TearDown() override {
    FreeSurface(kSlot);
    DotTint = 0xFFFFFFFFu;
    DotJitter = 0;
    DotJitterKind = 1;
  }
  void Clear() {
    for (int32_t y = 0; y < 64; ++y) std::fill(RowTable[y], RowTable[y] + 64, kBackground);
  }
  Pixel At(int32_t x, int32_t y) const { return RowTable[y][x]; }
  Points Changed() const {
    Points out;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (At(x, y) != kBackground) out.insert({x, y});
    return out;
  }
};

TEST_F(DotMatrixTest, SingleExamplePixelDotsUseTheSinglePixelRule) {
  const std::vector<Pixel> pixels = {0xFF0000FF, 0x80FF8040, 0x00000000,
                                     0xFFFFFFFF, 0x12345678, 0xC0C0C0C0};
  DrawDotMatrix(10, 20, Mode::Copy, 3, 2, pixels.data(), 1, 1, 0);
  Points expected;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t x = 11 + 2 * j, y = 21 + 2 * i;
      expected.insert({x, y});
      EXPECT_EQ(At(x, y), LerpColour(kBackground, pixels[size_t(i) * 3 + j], 255)) << x << "," << y;
    }
  EXPECT_EQ(Changed(), expected);
}

// Centre and size of one dot: the middle of what it changes, and as many changed pixels
// across its centre row as the scale (the outermost ring has coverage 0 and shows nothing).
TEST_F(DotMatrixTest, DotOriginAndSizeFollowScale) {
  struct Case {
    int32_t scale, left, top, x, y;
  };
  const Case cases[] = {
      {1, 10, 20, 11, 21}, {3, 10, 20, 12, 22}, {5, 10, 20, 13, 23},
      {7, 3, 4, 7, 8},     {1, 0, 0, 1, 1},
  };
  const Pixel white = 0xFFFFFFFF;
  for (const Case& c : cases) {
    Clear();
    DrawDotMatrix(c.left, c.top, Mode::Copy, 1, 1, &white, c.scale, 1, 0);
    const Points changed = Changed();
    ASSERT_FALSE(changed.empty());
    int32_t minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (auto [x, y] : changed) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ((minX + maxX) / 2, c.x) << "scale " << c.scale;
    EXPECT_EQ((minY + maxY) / 2, c.y) << "scale " << c.scale;
    int32_t across = 0;
    for (auto [x, y] : changed) across += y == c.y ? 1 : 0;
    EXPECT_EQ(across, c.scale) << "scale " << c.scale;
  }
}

// Layout of single-pixel dots (scale 1): rows, pitch, slant, stagger and the truncation of
// a negative origin toward zero.
TEST_F(DotMatrixTest, RowsAreSlantedOrStaggered) {
  struct Case {
    const char* what;
    int32_t left, top, width, height, gap, slant;
    Points dots;
  };
  const Case cases[] = {
      {"slant 2", 10, 10, 1, 3, 1, 2, {{15, 11}, {13, 13}, {11, 15}}},
      {"slant -1", 10, 10, 2, 2, 1, -1, {{10, 11}, {12, 11}, {11, 13}, {13, 13}}},
      {"staggered, pitch 4",
       0,
       0,
       2,
       5,
       3,
       StaggeredRows,
       {{1, 1}, {5, 1}, {3, 5}, {7, 5}, {1, 9}, {5, 9}, {3, 13}, {7, 13}, {1, 17}, {5, 17}}},
      {"staggered, pitch 5", 0, 0, 1, 2, 4, StaggeredRows, {{1, 1}, {3, 6}}},
      {"negative left", -5, 0, 4, 1, 1, 0, {{1, 1}, {3, 1}}},
      {"no columns", 5, 5, 0, 3, 1, 0, {}},
      {"no rows", 5, 5, 3, 0, 1, 0, {}},
      {"negative rows", 5, 5, 3, -2, 1, 0, {}},
  };
  const std::vector<Pixel> pixels(16, 0xFFFFFFFF);
  for (const Case& c : cases) {
    Clear();
    DrawDotMatrix(c.left, c.top, Mode::Copy, c.width, c.height, pixels.data(), 1, c.gap, c.slant);
    EXPECT_EQ(Changed(), c.dots) << c.what;
  }
}

// With scale 3 the centre of a dot is filled by a span, so a Copy dot shows its colour
// exactly there.
TEST_F(DotMatrixTest, TintMultipliesEveryByteUnlessItsColourBytesAreAllOnes) {
  struct Case {
    Pixel tint, pixel, shown;
  };
  const Case cases[] = {
      {0xFF808080, 0xC0C0C0C0, 0xBF606060}, {0x00FFFFFF, 0x40123456, 0x40123456},
      {0xFFFFFFFF, 0x40123456, 0x40123456}, {0x80FFFFFF, 0xC0C0C0C0, 0xC0C0C0C0},
      {0xFFFFFFFE, 0xC0C0C0C0, 0xBFBFBFBE}, {0x00000000, 0xC0C0C0C0, 0x00000000},
  };
  for (const Case& c : cases) {
    Clear();
    DotTint = c.tint;
    DrawDotMatrix(10, 10, Mode::Copy, 1, 1, &c.pixel, 3, 1, 0);
    EXPECT_EQ(At(12, 12), c.shown) << std::hex << c.tint;
  }
}

// Every dot, transparent ones included, is drawn in the sprite's mode.
TEST_F(DotMatrixTest, DotsTakeTheMode) {
  const Pixel clear = 0x00FFFFFF;
  DrawDotMatrix(10, 10, Mode::Alpha, 1, 1, &clear, 3, 1, 0);
  EXPECT_TRUE(Changed().empty());
  DrawDotMatrix(10, 10, Mode::Copy, 1, 1, &clear, 3, 1, 0);
  EXPECT_EQ(At(12, 12), clear);
  EXPECT_EQ(DiscMode, Mode::Copy);
}

// One noise call per pixel, in row-major order, on the drawing thread's sequence: a replay
// of the same calls from the same state gives every dot colour and the state after.
TEST_F(DotMatrixTest, NoiseDrawsOneTintPerPixelFromTheThreadSequence) {
  const std::vector<Pixel> pixels = {0xFFFFFFFF, 0x80FF8040, 0xC0C0C0C0,
                                     0x10204080, 0xFF000000, 0x7F7F7F7F};
  for (int32_t kind : {1, 0}) {
    Clear();
    DotTint = 0xFFC08040;
    DotJitter = 5;
    DotJitterKind = kind;
    SetNoiseState(1);
    DrawDotMatrix(0, 0, Mode::Copy, 3, 2, pixels.data(), 3, 1, 0);
    const uint32_t after = NoiseState();

    SetNoiseState(1);
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t j = 0; j < 3; ++j) {
        const Pixel p = pixels[size_t(i) * 3 + j];
        const Pixel t = kind != 0 ? BrightnessNoise(DotTint, 5) : ColourNoise(DotTint, 5);
        const Pixel shown = At(2 + 4 * j, 2 + 4 * i);
        EXPECT_EQ(shown, MultiplyBytes(p, t)) << "kind " << kind << " dot " << j << "," << i;
        EXPECT_EQ(shown >> 24, ((p >> 24) * 255u) >> 8);
      }
    EXPECT_EQ(NoiseState(), after) << "kind " << kind;
    EXPECT_NE(after, 1u);
  }
}

}  // namespace
