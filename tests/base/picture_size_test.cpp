// The one picture size rule, at each of its edges.
#include <gtest/gtest.h>

#include "base/picture_size.h"

namespace {

// Sides run from 1 to 65535 and the product may reach 268435456: 65535 x 4096 is 268431360 and
// passes, one row more makes 268496895 and is refused.
TEST(PictureSize, EachSideAndThePixelCountHaveTheirEdge) {
  struct Case {
    int64_t width, height;
    bool allowed;
  } cases[] = {
      {1, 1, true},          {0, 1, false},       {1, 0, false},
      {-1, 5, false},        {65535, 1, true},    {65536, 1, false},
      {1, 65535, true},      {1, 65536, false},   {16384, 16384, true},  // 2^28 pixels
      {16384, 16385, false}, {65535, 4096, true}, {65535, 4097, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

}  // namespace
