// Decoder details the round trips do not reach: CMYK JPEG, damage that libjpeg only warns
// about, TIFF with premultiplied alpha (read through libtiff's RGBA interface), and GIF
// indices past the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <zlib.h>

#include "compat/gdiplus/picture.h"
#include "tests/imageio/test_files.h"
#include "tests/support/peak_resident.h"

namespace {

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

void PutChunk(std::vector<uint8_t>* file, const char* type, uint32_t length,
              const std::vector<uint8_t>& data) {
  for (int shift = 24; shift >= 0; shift -= 8) file->push_back(uint8_t(length >> shift));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file->insert(file->end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) file->push_back(uint8_t(crc >> shift));
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A tiny file whose chunks claim gigabytes: each kind of chunk must fail the file on its
// claimed length, before anything of that size is allocated or read.
TEST(PngReader, OverLongChunksFailTheFileWithoutTheirAllocation) {
  const std::vector<uint8_t> header = {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};  // 1 x 1 RGB
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "prVt", "IDAT"}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(&file, "IHDR", 13, header);
    PutChunk(&file, type, 0x7FFFFFFFu, std::vector<uint8_t>(26, 'x'));
    const long before = PeakResidentKilobytes();
    gdip::Decoded picture;
    EXPECT_FALSE(gdip::DecodePng(file.data(), file.size(), &picture));
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_LT(PeakResidentKilobytes() - before, 64 * 1024) << "the claimed length was allocated";
  }
}

// A 16 x 16 CMYK JPEG of one colour, stored inverted as Adobe's writers store it.
std::vector<uint8_t> CmykJpeg(const uint8_t cmyk[4]) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(16 * 4);
  for (int x = 0; x < 16; ++x)
    for (int c = 0; c < 4; ++c) row[size_t(4 * x + c)] = cmyk[c];
  while (info.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

TEST(JpegReader, CmykComesOutAsRgb) {
  struct Case {
    uint8_t cmyk[4];  // stored bytes: 255 - ink
    uint32_t rgb;
  } cases[] = {
      {{255, 0, 255, 255}, 0xFF00FF},    // no cyan or yellow, full magenta: magenta
      {{255, 255, 255, 128}, 0x808080},  // half black
      {{0, 255, 255, 255}, 0x00FFFF},    // full cyan
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = CmykJpeg(c.cmyk);
    gdip::Decoded picture;
    ASSERT_TRUE(gdip::DecodeJpeg(file.data(), file.size(), &picture));
    uint32_t p = picture.pixels[8 * 16 + 8];
    EXPECT_EQ(p >> 24, 0xFFu);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(Channel(p, shift), Channel(c.rgb, shift), 6) << std::hex << c.rgb;
    gdip::FreeDecoded(&picture);
  }
}

TEST(JpegReader, RefusesTruncatedData) {
  const uint8_t grey[4] = {255, 255, 255, 128};
  std::vector<uint8_t> file = CmykJpeg(grey);
  gdip::Decoded picture;
  // libjpeg would fill the missing part with grey and only warn.
  for (size_t keep : {file.size() / 2, file.size() - 3}) {
    EXPECT_FALSE(gdip::DecodeJpeg(file.data(), keep, &picture)) << keep;
    EXPECT_EQ(picture.pixels, nullptr);
  }
}

TEST(TiffReader, UndoesPremultipliedAlpha) {
  std::filesystem::path path = testfiles::Folder() / "associated.tif";
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  uint8_t row[8] = {64, 32, 0, 128, 10, 20, 30, 255};  // premultiplied R, G, B, A
  TIFFWriteScanline(tiff, row, 0, 0);
  TIFFClose(tiff);
  std::vector<uint8_t> file = testfiles::ReadPath(path);
  gdip::Decoded picture;
  ASSERT_TRUE(gdip::DecodeTiff(file.data(), file.size(), &picture));
  EXPECT_TRUE(picture.hasAlpha);
  EXPECT_EQ(picture.pixels[0], 0x80804000u);
  EXPECT_EQ(picture.pixels[1], 0xFF0A141Eu);
  gdip::FreeDecoded(&picture);
}

TEST(GifReader, IndicesPastThePaletteAreTransparent) {
  std::vector<uint8_t> file = testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) /
                                                  "gif" / "indices-past-palette.gif");
  gdip::Decoded picture;
  ASSERT_TRUE(gdip::DecodeGif(file.data(), file.size(), &picture));
  // A screen of no size takes the image's 2 x 2; its indices run 0..3 over 2 colours.
  ASSERT_EQ(picture.width, 2u);
  ASSERT_EQ(picture.height, 2u);
  int transparent = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t p = picture.pixels[i];
    EXPECT_TRUE(p == 0 || p == 0xFF000000u || p == 0xFFFFFFFFu) << std::hex << p;
    transparent += p == 0;
  }
  EXPECT_GT(transparent, 0);
  EXPECT_TRUE(picture.hasAlpha);
  gdip::FreeDecoded(&picture);
}

// A canvas is made only for what the file can fill: a screen of no size with an image of
// no size far out has no picture, and an image larger than its few bytes could ever fill
// is refused before its canvas is made.
TEST(GifReader, NoCanvasForWhatTheFileCannotFill) {
  for (const char* name : {"image-of-no-size-far-out.gif", "zero-screen-large-image.gif"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file =
        testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) / "gif" / name);
    ASSERT_FALSE(file.empty());
    gdip::Decoded picture;
    EXPECT_FALSE(gdip::DecodeGif(file.data(), file.size(), &picture));
    EXPECT_EQ(picture.pixels, nullptr);
  }
  // A 16384 x 16384 image of nine bytes on a screen of no size: nothing near its 1 GB made.
  std::vector<uint8_t> huge = testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) /
                                                  "gif" / "zero-screen-large-image.gif");
  ASSERT_GT(huge.size(), 27u);
  ASSERT_EQ(huge[19], ',');  // the descriptor: left, top, width, height
  huge[24] = huge[26] = 0x00;
  huge[25] = huge[27] = 0x40;
  if (!ResetPeakResident()) GTEST_SKIP() << "the system cannot reset the peak resident size";
  const size_t before = PeakResident();
  gdip::Decoded picture;
  EXPECT_FALSE(gdip::DecodeGif(huge.data(), huge.size(), &picture));
  EXPECT_LT(PeakResident() - before, size_t(64) << 20);
}

// A screen of no size with a small image far out makes a large canvas that is almost all
// clear: the decoder touches only the rows it draws, so the picture costs no more than its
// drawn part until someone reads the rest (it reads as transparent black).
TEST(GifReader, AFarOutImageLeavesItsCanvasUntouched) {
  std::vector<uint8_t> file = testfiles::ReadPath(std::filesystem::path(PLENWICK_FUZZ_CORPUS) /
                                                  "gif" / "indices-past-palette.gif");
  ASSERT_GT(file.size(), 27u);
  ASSERT_EQ(file[19], ',');  // the descriptor: left, top, width, height
  const uint16_t far = 8000;
  file[20] = file[22] = uint8_t(far & 0xFF);
  file[21] = file[23] = uint8_t(far >> 8);
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's allocator clears what calloc gives";
#endif
  if (!ResetPeakResident()) GTEST_SKIP() << "the system cannot reset the peak resident size";
  const size_t before = PeakResident();
  gdip::Decoded picture;
  ASSERT_TRUE(gdip::DecodeGif(file.data(), file.size(), &picture));
  EXPECT_LT(PeakResident() - before, size_t(64) << 20) << "the whole 244 MB canvas was written";
  ASSERT_EQ(picture.width, far + 2u);
  ASSERT_EQ(picture.height, far + 2u);
  EXPECT_EQ(picture.pixels[0], 0u);
  EXPECT_EQ(picture.pixels[size_t(far) * picture.width + far - 1], 0u);
  int drawn = 0;
  for (uint32_t y = far; y < far + 2u; ++y)
    for (uint32_t x = far; x < far + 2u; ++x)
      drawn += picture.pixels[size_t(y) * picture.width + x] != 0;
  EXPECT_GT(drawn, 0);
  gdip::FreeDecoded(&picture);
}

}  // namespace

namespace {

// A picture of more colours than a GIF holds: the palette must follow the picture, so a
// smooth gradient comes back close everywhere.
TEST(GifWriter, QuantisesManyColoursClosely) {
  const int32_t w = 64, h = 64;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40;
  gdip::PixelSource source{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels.data()),
                           PixelFormat32bppARGB};
  gdip::ByteBuffer file;
  ASSERT_TRUE(gdip::EncodeGif(source, &file));
  gdip::Decoded picture;
  ASSERT_TRUE(gdip::DecodeGif(file.data, file.size, &picture));
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst =
          std::max(worst, std::abs(Channel(pixels[i], shift) - Channel(picture.pixels[i], shift)));
  EXPECT_LE(worst, 12);
  gdip::FreeDecoded(&picture);
}

}  // namespace

#include <random>

#include "compat/gdiplus/png_settings.h"

namespace {

// Every filter type and both choosers, on RGB and RGBA rows of every length up to 17
// (the first pixel of a row is where the filters differ), read back by libpng.
TEST(PngWriter, EveryFilterRoundTrips) {
  std::mt19937 random(11);
  for (int filter : {0, 1, 2, 3, 4, -1, -2}) {
    gdip::PngSettings.filter = filter;
    gdip::PngSettings.palette = false;  // few colours would make palette rows, unfiltered
    for (int32_t w = 1; w <= 17; ++w) {
      const int32_t h = 5;
      std::vector<uint32_t> pixels(size_t(w) * h);
      for (uint32_t& p : pixels)
        p = uint32_t(random()) & ((random() & 1) ? 0xFFFFFFFFu : 0xF0F0F0F0u);
      for (bool alpha : {false, true}) {
        gdip::PixelSource source{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB};
        gdip::ByteBuffer file;
        ASSERT_TRUE(gdip::EncodePng(source, &file));
        gdip::Decoded picture;
        ASSERT_TRUE(gdip::DecodePng(file.data, file.size, &picture)) << filter << " " << w;
        for (size_t i = 0; i < pixels.size(); ++i) {
          uint32_t expected = alpha ? pixels[i] : pixels[i] | 0xFF000000u;
          ASSERT_EQ(picture.pixels[i], expected)
              << "filter " << filter << " width " << w << " pixel " << i;
        }
        gdip::FreeDecoded(&picture);
      }
    }
  }
  gdip::PngSettings = pngwrite::Settings{};
}

// Opaque pictures of at most 256 colours become palette images at the smallest depth that
// holds their colours, every width packing its indices right; one colour more, or alpha,
// keeps the colours themselves. Read back by libpng, pixel for pixel.
TEST(PngWriter, FewColoursMakeAPaletteImage) {
  struct Case {
    int colours;
    bool alpha;
    int colourType, depth;
  } cases[] = {{1, false, 3, 1},   {2, false, 3, 1},  {3, false, 3, 2},  {4, false, 3, 2},
               {5, false, 3, 4},   {16, false, 3, 4}, {17, false, 3, 8}, {256, false, 3, 8},
               {257, false, 2, 8}, {8, true, 6, 8}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    for (int32_t w : {1, 2, 3, 7, 8, 9, 33}) {
      SCOPED_TRACE(std::to_string(c.colours) + " colours, width " + std::to_string(w));
      const int32_t h = (c.colours + w - 1) / w + 2;
      std::vector<uint32_t> colours;
      for (int i = 0; i < c.colours; ++i)
        colours.push_back(0xFF000000u | uint32_t(i * 0x010305 + 7));
      // Every colour at least once, the rest at random.
      std::vector<uint32_t> pixels(size_t(w) * h);
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i < colours.size() ? colours[i] : colours[random() % colours.size()];
      gdip::PixelSource source{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels.data()),
                               c.alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB};
      gdip::ByteBuffer file;
      ASSERT_TRUE(gdip::EncodePng(source, &file));
      EXPECT_EQ(file.data[25], c.colourType);
      EXPECT_EQ(file.data[24], c.depth);
      gdip::Decoded picture;
      ASSERT_TRUE(gdip::DecodePng(file.data, file.size, &picture));
      EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), picture.pixels));
      gdip::FreeDecoded(&picture);
    }
  }
}

// compat's encoder takes its thread count from the processors and the setting.
TEST(PngWriter, TheThreadSettingCapsTheProcessors) {
  struct Case {
    const char* setting;
    int processors;
    int expected;
  };
  const Case cases[] = {
      // clang-format off
      {nullptr, 16, 16}, {"1", 16, 1},  {"4", 16, 4},    {"16", 16, 16},
      {"64", 16, 16},    {"0", 16, 16}, {"-2", 16, 16},  {"4x", 16, 16},
      {"", 16, 16},      {"3", 1, 1},   {nullptr, 0, 1},
      // clang-format on
  };
  for (const Case& c : cases)
    EXPECT_EQ(gdip::ThreadsFromSetting(c.setting, c.processors), c.expected)
        << (c.setting ? c.setting : "(none)") << " of " << c.processors;
  gdip::SetEncodeThreads(5);
  EXPECT_EQ(gdip::EncodeThreads(), 5);
  gdip::SetEncodeThreads(0);
  EXPECT_GE(gdip::EncodeThreads(), 1);
}

}  // namespace
