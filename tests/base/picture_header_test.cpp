// What a picture file's first bytes say without a decoder: the format its signature names,
// a PNG's row format beside its size, and the sides of a bitmap's header as both BMP
// readers take them. (Each format's sizes against its decoder: tests/imageio.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/picture_header.h"

namespace {

std::vector<uint8_t> Bytes(const char* text, size_t count) {
  return std::vector<uint8_t>(text, text + count);
}

TEST(PictureHeader, SignaturesNameTheirFormat) {
  struct Case {
    std::vector<uint8_t> bytes;
    PictureFormat format;
  } cases[] = {
      {Bytes("\x89PNG\r\n\x1a\n", 8), PictureFormat::Png},
      {Bytes("\x89PNG\r\n\x1a", 7), PictureFormat::None},  // cut inside the signature
      {Bytes("GIF87a", 6), PictureFormat::Gif},
      {Bytes("GIF89a", 6), PictureFormat::Gif},
      {Bytes("GIF88a", 6), PictureFormat::None},
      {Bytes("BM", 2), PictureFormat::Bmp},
      {Bytes("\xFF\xD8\xFF", 3), PictureFormat::Jpeg},
      {Bytes("II*\0", 4), PictureFormat::Tiff},
      {Bytes("MM\0*", 4), PictureFormat::Tiff},
      {Bytes("II+\0", 4), PictureFormat::BigTiff},
      {Bytes("MM\0+", 4), PictureFormat::BigTiff},
      {Bytes("just text", 9), PictureFormat::None},
      {{}, PictureFormat::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(PictureFormatOf(c.bytes.data(), c.bytes.size()), c.format);
    PictureHeader header;
    PeekPictureSize(c.bytes.data(), c.bytes.size(), &header);
    EXPECT_EQ(header.format, c.format) << "named even where the size is not there yet";
  }
}

// The bit depth and colour type follow the size in IHDR: bytes that end between them give
// the size and no row format.
TEST(PictureHeader, APngTellsItsRowFormatWhenItsBytesHoldIt) {
  std::vector<uint8_t> file = Bytes("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR", 16);
  for (uint8_t b : {0, 0, 0, 5, 0, 0, 0, 3, 16, 6, 0, 0, 0}) file.push_back(b);
  struct Case {
    size_t size;
    bool read;
    int32_t depth, type;
  } cases[] = {{file.size(), true, 16, 6},
               {26, true, 16, 6},
               {25, true, -1, -1},
               {24, true, -1, -1},
               {23, false, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    PictureHeader header;
    EXPECT_EQ(PeekPictureSize(file.data(), c.size, &header), c.read);
    EXPECT_EQ(header.format, PictureFormat::Png);
    if (c.read) {
      EXPECT_EQ(header.width, 5);
      EXPECT_EQ(header.height, 3);
    }
    EXPECT_EQ(header.pngBitDepth, c.depth);
    EXPECT_EQ(header.pngColourType, c.type);
  }
}

TEST(PictureHeader, ABitmapsSidesByItsHeader) {
  // The core header: 16-bit sides. Any later one: signed 32-bit sides, as stored.
  const uint8_t core[12] = {12, 0, 0, 0, 0x34, 0x12, 0xFF, 0xFF, 1, 0, 24, 0};
  uint8_t info[40] = {40};
  const int32_t width = -7, height = -65536;
  std::memcpy(info + 4, &width, 4);
  std::memcpy(info + 8, &height, 4);
  DibSides sides;
  ASSERT_TRUE(ReadDibSides(core, sizeof core, &sides));
  EXPECT_EQ(sides.headerBytes, 12u);
  EXPECT_EQ(sides.width, 0x1234);
  EXPECT_EQ(sides.height, 0xFFFF);
  ASSERT_TRUE(ReadDibSides(info, sizeof info, &sides));
  EXPECT_EQ(sides.headerBytes, 40u);
  EXPECT_EQ(sides.width, -7);
  EXPECT_EQ(sides.height, -65536);
  EXPECT_FALSE(ReadDibSides(info, 11, &sides)) << "no room for the sides";
}

}  // namespace
