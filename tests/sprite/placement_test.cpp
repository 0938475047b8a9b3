#include <gtest/gtest.h>

#include "sprite/sprite.h"
#include "target.h"

namespace {

using sprite_test::Target;

struct PlaceCase {
  int32_t x, y, width, height, flags, dotScale, dotGap;
  SpriteRect expected;
};

// A 320 x 174 viewport, the size of the program's window.
TEST(PlaceRect, AnchorsAndDotScale) {
  Target target(320, 174);
  const PlaceCase cases[] = {
      {10, 20, 32, 16, 0x10, 0, 1, {278, 20, 309, 35}},  // from the right edge
      {5, 0, 33, 10, 0x20, 0, 1, {149, 0, 181, 9}},      // centred, 160 - 16 + 5
      {0, 4, 8, 10, 0x80, 0, 1, {0, 86, 7, 95}},         // centred, 87 - 5 + 4
      {0, 4, 8, 10, 0x40, 0, 1, {0, 160, 7, 169}},       // from the bottom, 174 - 4 - 10
      {7, 9, 8, 10, 0x30, 0, 1, {7, 9, 14, 18}},         // anchor 3 is as 0
      {7, 9, 8, 10, 0xC0, 0, 1, {7, 9, 14, 18}},        {7, 9, 8, 10, 0x00, 0, 1, {7, 9, 14, 18}},
      {7, 9, 8, 10, 0x30F, 0, 1, {7, 9, 14, 18}},       // mode and alignment bits ignored
      {0, 0, 10, 5, 0, 3, 1, {0, 0, 38, 18}},           // (3 + 1) * 10 - 1 by (3 + 1) * 5 - 1
      {-3, 0, 7, 7, 0x20, 0, 1, {154, 0, 160, 6}},      // 160 - 3 - 3: halving truncates
      {0, 0, 10, 5, 0x50, 3, 1, {281, 155, 319, 173}},  // dot grid anchored bottom-right
  };
  for (const PlaceCase& c : cases) {
    SpriteRect r{-99, -99, -99, -99};
    PlaceRect(c.x, c.y, c.width, c.height, c.flags, &r, c.dotScale, c.dotGap);
    EXPECT_EQ(r.Left, c.expected.Left) << "flags " << c.flags;
    EXPECT_EQ(r.Top, c.expected.Top) << "flags " << c.flags;
    EXPECT_EQ(r.Right, c.expected.Right) << "flags " << c.flags;
    EXPECT_EQ(r.Bottom, c.expected.Bottom) << "flags " << c.flags;
  }
}

// Centring a negative-width block: the halving truncates toward zero, not downward.
TEST(PlaceRect, HalvingTruncatesTowardZero) {
  Target target(321, 175);
  SpriteRect r{};
  PlaceRect(0, 0, -3, -3, 0xA0, &r, 0, 1);
  EXPECT_EQ(r.Left, 160 - (-1));
  EXPECT_EQ(r.Top, 87 - (-1));
}

}  // namespace
