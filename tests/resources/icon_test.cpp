// The program's icon file: a well-formed .ico of three 32-bit bitmaps, which every Windows
// reads, and a 256-pixel PNG, which Explorer's large views show from Vista on (XP passes
// over it and takes the bitmaps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Puts the low byte first, as the file stores it, whatever the machine's byte order. The index is
// unchecked, so callers compare the size before reading.
uint32_t Read16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return Read16(b, at) | Read16(b, at + 2) << 16;
}

uint32_t ReadBig32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(Icon, IsAnIcoOfThreeBitmapSizesAndA256PixelPng) {
  std::ifstream in(PLENWICK_RESOURCES_DIR "/icon.ico", std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(Read16(b, 0), 0u);
  EXPECT_EQ(Read16(b, 2), 1u) << "type 1 is an icon";
  ASSERT_EQ(Read16(b, 4), 4u);
  // The fourth: 256 pixels square (a 0 in the directory), stored as a PNG of 8-bit RGBA.
  const size_t large = 6 + 16 * 3;
  ASSERT_GE(b.size(), large + 16);
  EXPECT_EQ(b[large], 0u);
  EXPECT_EQ(b[large + 1], 0u);
  EXPECT_EQ(Read16(b, large + 4), 1u);
  EXPECT_EQ(Read16(b, large + 6), 32u);
  const uint32_t pngBytes = Read32(b, large + 8), png = Read32(b, large + 12);
  ASSERT_GE(pngBytes, 33u);
  ASSERT_LE(uint64_t(png) + pngBytes, b.size());
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), b.begin() + png));
  EXPECT_EQ(ReadBig32(b, png + 12), 0x49484452u) << "IHDR first";
  EXPECT_EQ(ReadBig32(b, png + 16), 256u);
  EXPECT_EQ(ReadBig32(b, png + 20), 256u);
  EXPECT_EQ(b[png + 24], 8u) << "bit depth";
  EXPECT_EQ(b[png + 25], 6u) << "RGBA";
  EXPECT_LT(pngBytes, 256u * 256u * 4u) << "compressed";
  const uint32_t sizes[3] = {16, 32, 48};
  for (int e = 0; e < 3; ++e) {
    const size_t entry = 6 + 16 * e;
    ASSERT_GE(b.size(), entry + 16);
    const uint32_t size = sizes[e];
    EXPECT_EQ(b[entry], size);
    EXPECT_EQ(b[entry + 1], size);
    EXPECT_EQ(Read16(b, entry + 6), 32u);
    const uint32_t bytes = Read32(b, entry + 8), offset = Read32(b, entry + 12);
    ASSERT_LE(uint64_t(offset) + bytes, b.size());
    const uint32_t maskRow = (size + 31) / 32 * 4;
    EXPECT_EQ(bytes, 40 + size * size * 4 + maskRow * size);
    EXPECT_EQ(Read32(b, offset), 40u);
    EXPECT_EQ(Read32(b, offset + 4), size);
    EXPECT_EQ(Read32(b, offset + 8), size * 2) << "height counts colour and mask";
    EXPECT_EQ(Read16(b, offset + 14), 32u);
    EXPECT_EQ(Read32(b, offset + 16), 0u) << "uncompressed";
    // Opaque in the middle, transparent in the rounded corner.
    const size_t pixels = offset + 40;
    const size_t middle = pixels + ((size / 2) * size + size / 2) * 4;
    EXPECT_EQ(b[middle + 3], 0xFF);
    EXPECT_EQ(b[pixels + 3], 0x00);
  }
}

}  // namespace
