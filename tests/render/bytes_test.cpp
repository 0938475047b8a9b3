// The shared byte helpers: the packed two-lane product against its per-byte rule, and the
// channel accessors against the pixel layout.
#include "render/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "raster_support.h"

namespace {

// A different byte in each lane, so a carry between lanes or a swapped lane shows.
Pixel Lanes(uint32_t s) {
  return (s ^ 0x5Au) << 24 | (255u - s) << 16 | ((s * 7u) & 0xFFu) << 8 | s;
}

TEST(PixelBytes, ScaleBytesIsTheProductOfEveryByteWithTheFactor) {
  for (uint32_t c = 0; c < 256; ++c)
    for (uint32_t s = 0; s < 256; ++s) {
      const Pixel p = Lanes(s);
      const Pixel want = MapBytes(p, 0, [c](uint32_t x, uint32_t) { return (x * c) >> 8; });
      ASSERT_EQ(ScaleBytes(p, c), want) << std::hex << p << " " << std::dec << c;
    }
}

TEST(PixelBytes, ChannelsTakeThePixelApartAndPutItBackTogether) {
  EXPECT_EQ(BlueOf(0x11223344u), 0x44u);
  EXPECT_EQ(GreenOf(0x11223344u), 0x33u);
  EXPECT_EQ(RedOf(0x11223344u), 0x22u);
  EXPECT_EQ(AlphaOf(0x11223344u), 0x11u);
  EXPECT_EQ(WithAlpha(0x11223344u, 0xEEu), 0xEE223344u);
  raster_test::Bytes bytes(7);
  for (int i = 0; i < 1000; ++i) {
    const Pixel p = bytes.Pixel32();
    ASSERT_EQ(PackPixel(AlphaOf(p), RedOf(p), GreenOf(p), BlueOf(p)), p) << std::hex << p;
  }
}

}  // namespace
