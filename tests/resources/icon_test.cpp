// The program's icon file: a well-formed .ico whose images are 32-bit bitmaps.
#include <gtest/gtest.h>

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

TEST(Icon, IsAnIcoOfThreeBitmapSizes) {
  std::ifstream in(PLENWICK_RESOURCES_DIR "/icon.ico", std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(Read16(b, 0), 0u);
  EXPECT_EQ(Read16(b, 2), 1u) << "type 1 is an icon";
  ASSERT_EQ(Read16(b, 4), 3u);
  const uint32_t sizes[3] = {16, 32, 48};
  for (int e = 0; e < 3; ++e) {
    const size_t entry = 6 + 16 * e;
    ASSERT_GE(b.size(), entry + 16);
    const uint32_t size = sizes[e];
    EXPECT_EQ(b[entry], size);
    EXPECT_EQ(b[entry + 1], size);
    EXPECT_EQ(Read16(b, entry + 6), 32u);
    const uint32_t bytes = Read32(b, entry + 8), offset = Read32(b, entry + 12);
    // Adding in 64 bits keeps a huge offset from wrapping round to a small sum that would pass.
    ASSERT_LE(uint64_t(offset) + bytes, b.size());
    // The mask has one bit per pixel in rows padded to 4 bytes: width 16 gives 4 bytes, width 48
    // gives 8. The 16-pixel image therefore takes 40 + 1024 + 64 = 1128 bytes.
    const uint32_t maskRow = (size + 31) / 32 * 4;
    EXPECT_EQ(bytes, 40 + size * size * 4 + maskRow * size);
    EXPECT_EQ(Read32(b, offset), 40u);
    EXPECT_EQ(Read32(b, offset + 4), size);
    EXPECT_EQ(Read32(b, offset + 8), size * 2) << "height counts colour and mask";
    EXPECT_EQ(Read16(b, offset + 14), 32u);
    EXPECT_EQ(Read32(b, offset + 16), 0u) << "uncompressed";
    // Opaque in the middle, transparent in the rounded corner.
    const size_t pixels = offset + 40;
    // Pixels take four bytes with alpha last, hence the + 3.
    const size_t middle = pixels + ((size / 2) * size + size / 2) * 4;
    EXPECT_EQ(b[middle + 3], 0xFF);
    EXPECT_EQ(b[pixels + 3], 0x00);
  }
}

}  // namespace
