#include <gtest/gtest.h>

#include <cstdint>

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

// Positions and sizes at the ends of the 32-bit range: every edge is the exact one where
// it fits and the nearest end of the range where it does not, never a wrapped value.
TEST(PlaceRect, EndsOfTheRangeSaturate) {
  Target target(320, 174);
  constexpr int32_t Max = INT32_MAX, Min = INT32_MIN;
  const PlaceCase cases[] = {
      {Max, Max, 10, 10, 0, 0, 1, {Max, Max, Max, Max}},
      {Max - 4, 0, 10, 10, 0, 0, 1, {Max - 4, 0, Max, 9}},
      {Min, Min, 10, 10, 0, 0, 1, {Min, Min, Min + 9, Min + 9}},
      {Min, Min, 10, 10, 0x50, 0, 1, {Max, Max, Max, Max}},  // 320 - Min - 10
      {Max, 0, Max, 1, 0x10, 0, 1, {Min, 0, 319 - Max, 0}},  // 320 - 2 Max, then + Max - 1
      {Max, Max, 10, 10, 0xA0, 0, 1, {Max, Max, Max, Max}},  // 160 - 5 + Max
      {Min, 0, 10, 10, 0x20, 0, 1, {Min + 155, 0, Min + 164, 9}},
      {0, 0, 100000, 100000, 0, 99999, 1, {0, 0, Max, Max}},  // a dot grid of 10^10 pixels
      {0, 0, 3, 2, 0, 1, Max, {0, 0, Max, Max}},              // (1 + Max) * 3 - Max
      {0, 0, Max, Max, 0x50, 0, 1, {320 - Max, 174 - Max, 319, 173}},
  };
  for (const PlaceCase& c : cases) {
    SpriteRect r{-99, -99, -99, -99};
    PlaceRect(c.x, c.y, c.width, c.height, c.flags, &r, c.dotScale, c.dotGap);
    EXPECT_EQ(r.Left, c.expected.Left) << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(r.Top, c.expected.Top) << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(r.Right, c.expected.Right) << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(r.Bottom, c.expected.Bottom) << c.x << "," << c.y << " flags " << c.flags;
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
