// Draw of a sprite with a dot scale goes through the dot-matrix renderer.
#include <gtest/gtest.h>

#include <vector>

#include "base/memory.h"
#include "render/dotmatrix.h"
#include "sprite/sprite.h"
#include "target.h"

namespace {

using sprite_test::Target;

// Compares BaseSPR::Draw on dot-scaled sprites with direct DrawDotMatrix calls given the same
// picture, position and dot settings. For each case the reference image is drawn into one Target
// and copied out before that Target ends. The sprite then draws into a second Target of equal size
// and background, and both images must match.
std::vector<Pixel> Picture(int32_t width, int32_t height) {
  std::vector<Pixel> out;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out.push_back(0xFF000000u | Pixel(y * 40 + x * 20 + 1) * 0x010203u);
  return out;
}

// Reads through RowTable, so it sees whichever Target is current and must run while that one
// lives.
std::vector<Pixel> Pixels(int32_t width, int32_t height) {
  std::vector<Pixel> out;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) out.push_back(RowTable[y][x]);
  return out;
}

TEST(SpriteDotMatrix, DrawOfADotScaledSpriteDrawsItsDots) {
  struct Case {
    int32_t scale, gap, slant;
    BlendMode mode, override;
  };
  const Case cases[] = {
      {3, 1, 0, Mode::Copy, 0},
      {5, 2, StaggeredRows, Mode::Copy, 0},
      {1, 1, 2, Mode::Add, 0},
      {3, 0, 0, Mode::Copy, Mode::Sub},  // the override reaches the discs
  };
  const std::vector<Pixel> picture = Picture(4, 3);
  for (const Case& c : cases) {
    std::vector<Pixel> expected;
    {
      Target target(48, 32, 0xFF204060);
      DrawDotMatrix(5, 6, c.override != 0 ? c.override : c.mode, 4, 3, picture.data(), c.scale,
                    c.gap, c.slant);
      expected = Pixels(48, 32);
    }
    Target target(48, 32, 0xFF204060);
    BaseSPR s;
    s.Width = 4;
    s.Height = 3;
    s.Pixels = static_cast<Pixel*>(AllocAligned16(4 * 3 * 4, BlockFill::Undefined));
    std::copy(picture.begin(), picture.end(), s.Pixels);
    s.DotScale = c.scale;
    s.DotGap = c.gap;
    s.DotSlant = c.slant;
    s.SetPosition(5, 6, c.mode);
    SpriteModeOverride = c.override;
    s.Draw(-1);
    SpriteModeOverride = 0;
    EXPECT_EQ(Pixels(48, 32), expected) << "scale " << c.scale << " slant " << c.slant;
    // The dirty rectangle grows by the dot grid's rectangle.
    const int32_t pitch = c.scale + c.gap;
    // The last gap is not part of the grid: scale 3 with gap 1 gives pitch 4 and a right edge of 5
    // + 16 - 1 - 1 = 19.
    EXPECT_EQ(DirtyRect.Right, 5 + 4 * pitch - c.gap - 1);
    EXPECT_EQ(DirtyRect.Bottom, 6 + 3 * pitch - c.gap - 1);
  }
}

}  // namespace
