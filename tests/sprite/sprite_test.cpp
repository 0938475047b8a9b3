// BaseSPR on pixel blocks given directly: mirror and flip, modes, drawing, and the
// per-load options of a load with no names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "sprite/sprite.h"
#include "target.h"

namespace {

using sprite_test::Target;

// Gives the sprite a Width x Height block with pixel (x, y) = y * 65536 + x + 1.
void GivePixels(BaseSPR& s, int32_t width, int32_t height) {
  s.FreePixels();
  s.Width = width;
  s.Height = height;
  s.Pixels =
      static_cast<Pixel*>(AllocAligned16(uint32_t(width * height * 4), BlockFill::Undefined));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) s.Pixels[y * width + x] = Pixel(y) * 65536 + x + 1;
}

std::vector<Pixel> Copy(const BaseSPR& s) {
  return std::vector<Pixel>(s.Pixels, s.Pixels + size_t(s.Width) * s.Height);
}

struct Size {
  int32_t width, height;
};

TEST(MirrorOrFlip, MovesEveryPixelToItsMirrorOrFlipPlace) {
  // Odd and even sizes, one pixel wide or high, and rows either side of the 3200-pixel
  // row buffer (3201 takes the temporary block).
  const Size sizes[] = {{3, 1}, {1, 3},    {1, 1},    {4, 4},   {5, 3},
                        {2, 5}, {3200, 3}, {3201, 3}, {3201, 4}};
  for (const Size size : sizes) {
    BaseSPR s;
    GivePixels(s, size.width, size.height);
    const std::vector<Pixel> before = Copy(s);
    const int32_t w = size.width, h = size.height;

    s.MirrorOrFlip(0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixels[y * w + x], before[y * w + (w - 1 - x)]) << w << "x" << h << " mirror";
    s.MirrorOrFlip(0);
    ASSERT_EQ(Copy(s), before) << w << "x" << h << " mirror twice";

    s.MirrorOrFlip(7);  // any non-zero value flips
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixels[y * w + x], before[(h - 1 - y) * w + x]) << w << "x" << h << " flip";
    s.MirrorOrFlip(1);
    ASSERT_EQ(Copy(s), before) << w << "x" << h << " flip twice";

    s.MirrorOrFlip(0);
    s.MirrorOrFlip(1);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(s.Pixels[y * w + x], before[(h - 1 - y) * w + (w - 1 - x)]) << "half turn";
  }
}

TEST(MirrorOrFlip, RowOfThreeAndThreeRows) {
  BaseSPR s;
  GivePixels(s, 3, 1);
  s.MirrorOrFlip(0);
  EXPECT_EQ(Copy(s), (std::vector<Pixel>{3, 2, 1}));
  GivePixels(s, 1, 3);
  s.MirrorOrFlip(0);
  EXPECT_EQ(Copy(s), (std::vector<Pixel>{1, 65537, 131073})) << "one pixel wide stays";
  s.MirrorOrFlip(1);
  EXPECT_EQ(Copy(s), (std::vector<Pixel>{131073, 65537, 1}));
}

TEST(Sprite, EmptySpriteIgnoresPositionMirrorAndDraw) {
  Target target(16, 16, 0x11111111);
  BaseSPR s;
  s.Rect = {1, 2, 3, 4};
  s.SetPosition(5, 5, 3);
  s.MirrorOrFlip(0);
  s.Draw(3);
  EXPECT_EQ(s.Rect.Left, 1);
  EXPECT_EQ(s.Rect.Bottom, 4);
  EXPECT_EQ(s.Mode, Mode::Copy);
  EXPECT_EQ(DirtyRect.Right, 0);
  EXPECT_EQ(target.At(5, 5), 0x11111111u);
}

struct ModeCase {
  int32_t varyingAlpha, flags, expected;
};

// Copy becomes Alpha for a picture whose alpha varies; nothing else is promoted.
TEST(Sprite, ModeFromFlagsWithPromotion) {
  Target target(16, 16);
  const ModeCase cases[] = {
      {0, 1, Mode::Copy},     {1, 1, Mode::Alpha}, {1, 3, Mode::Add},   {0, 3, Mode::Add},
      {1, 0x31, Mode::Alpha}, {1, 0, 0},           {1, 2, Mode::Alpha}, {0, 0xF9, Mode::Lighten},
  };
  for (const ModeCase& c : cases) {
    BaseSPR s;
    GivePixels(s, 2, 2);
    s.VaryingAlpha = c.varyingAlpha;
    s.SetPosition(0, 0, c.flags);
    EXPECT_EQ(s.Mode, c.expected) << "SetPosition flags " << c.flags;
    s.Mode = 9;
    s.Draw(c.flags);
    EXPECT_EQ(s.Mode, c.expected) << "Draw mode " << c.flags;
    s.Draw(-1);
    EXPECT_EQ(s.Mode, c.expected) << "Draw(-1) keeps the mode";
  }
}

TEST(Sprite, DrawBlitsThePlacedPictureAndGrowsTheDirtyRect) {
  Target target(16, 12, 0x01010101);
  BaseSPR s;
  GivePixels(s, 3, 2);
  s.SetPosition(4, 2, 0x10 | Mode::Copy);  // from the right: left = 16 - 4 - 3 = 9
  s.Draw(-1);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 9 && x <= 11 && y >= 2 && y <= 3;
      const Pixel expected = inside ? Pixel(y - 2) * 65536 + (x - 9) + 1 : 0x01010101u;
      ASSERT_EQ(target.At(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(DirtyRect.Left, 0);
  EXPECT_EQ(DirtyRect.Top, 0);
  EXPECT_EQ(DirtyRect.Right, 11);
  EXPECT_EQ(DirtyRect.Bottom, 3);

  // The override wins over the sprite's own mode: Add of 1 + 0x01010101.
  SpriteModeOverride = Mode::Add;
  s.SetPosition(0, 0, Mode::Copy);
  s.Draw(-1);
  SpriteModeOverride = 0;
  EXPECT_EQ(target.At(0, 0), 0x01010102u);
  EXPECT_EQ(target.At(2, 1), 0x01020104u);
  EXPECT_EQ(s.Mode, Mode::Copy);
}

// A sprite placed at the ends of the coordinate range lies outside the target: drawing it
// changes nothing, and one half inside shows exactly its inside part.
TEST(Sprite, PlacedAtTheEndsOfTheRangeDrawsOnlyWhatIsInside) {
  Target target(16, 12, 0x01010101);
  BaseSPR s;
  GivePixels(s, 3, 2);
  struct Placement {
    int32_t x, y, flags;
  };
  const Placement outside[] = {
      {INT32_MAX, INT32_MAX, 0},    {INT32_MAX - 1, 0, 0},        {INT32_MIN, INT32_MIN, 0},
      {INT32_MIN, INT32_MIN, 0x50}, {INT32_MAX, INT32_MAX, 0xA0}, {INT32_MIN, 0, 0x20},
  };
  for (const Placement& p : outside) {
    s.SetPosition(p.x, p.y, p.flags | Mode::Copy);
    s.Draw(-1);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x)
        ASSERT_EQ(target.At(x, y), 0x01010101u) << p.x << "," << p.y << " at " << x << "," << y;
  }
  s.SetPosition(-2, -1, Mode::Copy);
  s.Draw(-1);
  EXPECT_EQ(target.At(0, 0), 65536u + 2 + 1);  // the picture's pixel (2, 1)
  EXPECT_EQ(target.At(1, 0), 0x01010101u);
  EXPECT_EQ(target.At(0, 1), 0x01010101u);
}

// A rectangle larger than the picture (left from an earlier, larger picture) draws only
// the picture's own pixels.
TEST(Sprite, RectangleLargerThanThePictureIsCutToIt) {
  Target target(16, 16, 0x01010101);
  BaseSPR s;
  GivePixels(s, 8, 8);
  s.SetPosition(1, 1, Mode::Copy);
  GivePixels(s, 2, 2);
  s.Draw(-1);
  EXPECT_EQ(target.At(1, 1), 1u);
  EXPECT_EQ(target.At(2, 2), 65538u);
  EXPECT_EQ(target.At(3, 1), 0x01010101u);
  EXPECT_EQ(target.At(1, 3), 0x01010101u);
}

struct OptionCase {
  int32_t nextDotScale, expectedDotScale;
};

TEST(Load, NoNamesLeavesTheSpriteEmptyAndConsumesTheOptionsButTheQuietSetting) {
  const OptionCase cases[] = {{4, 5}, {3, 3}, {0, 0}, {1, 1}, {2, 3}};
  for (const OptionCase& c : cases) {
    BaseSPR s;
    GivePixels(s, 2, 2);
    s.VaryingAlpha = 1;
    NextDotScale = c.nextDotScale;
    NextDotGap = 2;
    NextDotSlant = 347;
    LoadTint = 0xFF7F7F7F;
    ReportLoadFailure = 0;
    EXPECT_EQ(s.Load(nullptr, nullptr, -1, -1), 0);
    EXPECT_EQ(s.Pixels, nullptr);
    EXPECT_EQ(s.Name, nullptr);
    EXPECT_EQ(s.VaryingAlpha, 0);
    EXPECT_EQ(s.DotScale, c.expectedDotScale) << "NextDotScale " << c.nextDotScale;
    EXPECT_EQ(s.DotGap, 2);
    EXPECT_EQ(s.DotSlant, 347);
    EXPECT_EQ(NextDotScale, 0);
    EXPECT_EQ(NextDotGap, 1);
    EXPECT_EQ(NextDotSlant, 0);
    EXPECT_EQ(LoadTint, 0xFFFFFFFFu);
    // A load without names cannot fail: the quiet setting waits for one that reads a name.
    EXPECT_EQ(ReportLoadFailure, 0);
    ReportLoadFailure = 1;
  }
}

// The dot grid's size, not the picture's, is what SetPosition places.
TEST(Sprite, DotScaledSpriteIsPlacedByItsGrid) {
  Target target(320, 174);
  NextDotScale = 3;
  BaseSPR s;
  GivePixels(s, 10, 5);
  s.SetPosition(0, 0, 0x20 | 0x80 | Mode::Copy);
  EXPECT_EQ(s.Rect.Right - s.Rect.Left + 1, 39);
  EXPECT_EQ(s.Rect.Bottom - s.Rect.Top + 1, 19);
  EXPECT_EQ(s.Rect.Left, 160 - 19);
  EXPECT_EQ(s.Rect.Top, 87 - 9);
}

TEST(GlobalSprite, StartsEmptyWithTheStartUpOptionsConsumed) {
  EXPECT_EQ(GlobalSprite.Pixels, nullptr);
  EXPECT_EQ(GlobalSprite.Width, 0);
  EXPECT_EQ(GlobalSprite.Mode, Mode::Copy);
  EXPECT_EQ(GlobalSprite.DotSlant, 1) << "the start-up load takes the initial slant";
  EXPECT_EQ(GlobalSprite.DotGap, 1);
  EXPECT_EQ(NextDotSlant, 0) << "and later sprites see 0";
}

}  // namespace
