// The BMP reader over the header versions, bit depths and compressions it takes (the
// files are the small ones of the fuzz corpus), pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "compat/gdiplus/picture.h"
#include "tests/imageio/test_files.h"

namespace {

// The colour table of the 8-bit file as a formula, opaque throughout. Index 7 gives red 49, green
// 248 and blue 7, or 0xFF31F807; the mask keeps red in its byte from index 37 on.
uint32_t Palette256(uint32_t i) {
  return 0xFF000000u | (((i * 7) & 0xFF) << 16) | ((255 - i) << 8) | i;
}
// Holds for indices 0 to 15 only, as 16 * 16 no longer fits the blue byte. Index 3 gives
// 0xFF18CF30.
uint32_t Palette16(uint32_t i) {
  return 0xFF000000u | ((i * 8) << 16) | ((255 - i * 16) << 8) | (i * 16);
}

TEST(BmpReader, DecodesEveryLayout) {
  const uint32_t t = 0;  // never reached by run-length data: transparent
  struct Case {
    const char* file;
    uint32_t width, height;
    bool alpha;
    std::vector<uint32_t> pixels;  // top-down
  } cases[] = {
      {"rle8.bmp",
       4,
       3,
       true,
       {Palette256(7), Palette256(8), Palette256(9), Palette256(4), t, t, t, t, Palette256(5),
        Palette256(5), t, t}},
      {"rle4.bmp",
       5,
       2,
       false,
       {Palette16(3), Palette16(4), Palette16(5), Palette16(6), Palette16(7), Palette16(1),
        Palette16(2), Palette16(1), Palette16(2), Palette16(1)}},
      {"bitfields565.bmp",
       3,
       2,
       false,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF1045A5}},
      {"mono.bmp",
       9,
       2,
       false,
       {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
        0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF,
        0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"v5-alpha.bmp", 2, 1, true, {0x80030201, 0x00060504}},
      {"core.bmp", 2, 2, false, {0xFF030303, 0xFF040404, 0xFF010101, 0xFF020202}},
      // Alpha bit fields with a 52-byte header, which holds three masks: no alpha mask,
      // and the pixel bytes after the header are never taken for one.
      {"v2-alpha-bitfields.bmp", 1, 1, false, {0xFF102030}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes =
        testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) / "bmp" / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    gdip::Decoded picture;
    ASSERT_TRUE(gdip::DecodeBmp(bytes.data(), bytes.size(), &picture)) << c.file;
    EXPECT_EQ(picture.width, c.width) << c.file;
    EXPECT_EQ(picture.height, c.height) << c.file;
    EXPECT_EQ(picture.hasAlpha, c.alpha) << c.file;
    std::vector<uint32_t> got(picture.pixels,
                              picture.pixels + size_t(picture.width) * picture.height);
    EXPECT_EQ(got, c.pixels) << c.file;
    gdip::FreeDecoded(&picture);
  }
}

TEST(BmpReader, RefusesWhatTheFileCannotHold) {
  for (const char* file : {"huge-claim.bmp", "v2-alpha-bitfields-no-pixels.bmp"}) {
    std::vector<uint8_t> bytes =
        testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) / "bmp" / file);
    gdip::Decoded picture;
    EXPECT_FALSE(gdip::DecodeBmp(bytes.data(), bytes.size(), &picture)) << file;
    EXPECT_EQ(picture.pixels, nullptr);
  }
  // Every cut of a valid file short of its pixel data is refused.
  std::vector<uint8_t> whole =
      testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) / "bmp" / "mono.bmp");
  for (size_t n = 0; n < whole.size(); ++n) {
    gdip::Decoded picture;
    EXPECT_FALSE(gdip::DecodeBmp(whole.data(), n, &picture)) << n;
  }
}

}  // namespace
