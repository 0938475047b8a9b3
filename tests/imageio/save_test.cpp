// Saving through the bridge: the encoder lookup, the save type, row order and the colour
// bytes written, failures reported, and a save-then-load round trip for every format.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <random>
#include <vector>

#include "imageio/imageio.h"
#include "render/viewport.h"
#include "tests/imageio/test_files.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

class Saver : public ::testing::Test {
 protected:
  void SetUp() override {
    AcquireGdiplus();
    SaveType = 4;
  }
  void TearDown() override {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    SaveType = 4;
    while (SessionCount > 0) ReleaseGdiplus();
  }

  // Loads path and returns its pixels as ARGB rows from the top (empty on failure).
  static std::vector<Pixel> Load(const std::wstring& path, int32_t* width = nullptr,
                                 int32_t* height = nullptr) {
    if (LoadCurrentBitmap(path.c_str(), 0) != 1) return {};
    if (LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 1) return {};
    std::vector<Pixel> pixels(size_t(PixelLock.Width) * PixelLock.Height);
    for (int32_t y = 0; y < PixelLock.Height; ++y)
      std::memcpy(&pixels[size_t(y) * PixelLock.Width],
                  PixelLock.Scan0 + ptrdiff_t(y) * PixelLock.Stride, size_t(PixelLock.Width) * 4);
    if (width) *width = PixelLock.Width;
    if (height) *height = PixelLock.Height;
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    return pixels;
  }
};

TEST_F(Saver, FindsEncodersByExactMimeType) {
  CLSID png, bmp, other;
  EXPECT_EQ(FindEncoder(L"image/bmp", &bmp), 0);
  EXPECT_EQ(FindEncoder(L"image/jpeg", &other), 1);
  EXPECT_EQ(FindEncoder(L"image/gif", &other), 2);
  EXPECT_EQ(FindEncoder(L"image/tiff", &other), 3);
  EXPECT_EQ(FindEncoder(L"image/png", &png), 4);
  EXPECT_FALSE(IsEqualGUID(png, bmp));
  EXPECT_EQ(FindEncoder(L"image/PNG", &other), -1);
  EXPECT_EQ(FindEncoder(L"Image/png", &other), -1);
  EXPECT_EQ(FindEncoder(L"image/png ", &other), -1);
  EXPECT_EQ(FindEncoder(L"image/webp", &other), -1);
}

TEST_F(Saver, SaveTypePicksTheFormat) {
  struct Case {
    int32_t type;
    std::vector<uint8_t> magic;
  } cases[] = {
      // clang-format off
      {4, {0x89, 'P', 'N', 'G'}}, {0, {'B', 'M'}}, {5, {'B', 'M'}},  {-1, {'B', 'M'}},
      {1, {0xFF, 0xD8, 0xFF}},    {2, {'G', 'I', 'F', '8'}},          {3, {'I', 'I', '*', 0}},
      // clang-format on
  };
  Pixel pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  for (const Case& c : cases) {
    SaveType = c.type;
    std::string name = "type" + std::to_string(c.type);
    ASSERT_EQ(SaveImage(testfiles::Path(name).c_str(), pixels, 2, 2, -1, ImageFormatARGB), 1)
        << c.type;
    std::vector<uint8_t> file = testfiles::Read(name);
    ASSERT_GE(file.size(), c.magic.size());
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), file.begin())) << c.type;
  }
}

TEST_F(Saver, StrideMinusOneMeansFourBytesAPixel) {
  std::vector<Pixel> pixels(100 * 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  ASSERT_EQ(
      SaveImage(testfiles::Path("stride.png").c_str(), pixels.data(), 100, 3, -1, ImageFormatARGB),
      1);
  int32_t w = 0, h = 0;
  EXPECT_EQ(Load(testfiles::Path("stride.png"), &w, &h), pixels);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 3);
}

TEST_F(Saver, BottomUpRowsWithNegativeStrideComeOutUpright) {
  // A 2 x 2 bottom-up block: the row drawn on top is stored last.
  Pixel block[4] = {0xFF0000FF, 0xFFFFFF00,   // bottom row in memory first
                    0xFFFF0000, 0xFF00FF00};  // top row
  for (int32_t type : {4, 0, 3}) {
    SaveType = type;
    std::wstring path = testfiles::Path("upright" + std::to_string(type));
    ASSERT_EQ(SaveImage(path.c_str(), block + 2, 2, 2, -8, ImageFormatRGB), 1);
    std::vector<Pixel> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    EXPECT_EQ(Load(path), expected) << type;
  }
}

TEST_F(Saver, RgbFormatWritesColourBytesWhateverTheAlpha) {
  Pixel pixels[3] = {0x00123456, 0x7F89ABCD, 0xFFFEDCBA};
  ASSERT_EQ(SaveImage(testfiles::Path("rgb.png").c_str(), pixels, 3, 1, -1, ImageFormatRGB), 1);
  std::vector<uint8_t> file = testfiles::Read("rgb.png");
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(file[25] & 4, 0) << "a colour type with an alpha channel";
  std::vector<Pixel> expected = {0xFF123456, 0xFF89ABCD, 0xFFFEDCBA};
  EXPECT_EQ(Load(testfiles::Path("rgb.png")), expected);
}

TEST_F(Saver, ReportsAFileThatCannotBeWritten) {
  Pixel pixel = 0xFF000000;
  EXPECT_EQ(
      SaveImage(testfiles::Path("no/such/folder/x.png").c_str(), &pixel, 1, 1, -1, ImageFormatARGB),
      0);
  std::filesystem::create_directories(testfiles::Folder() / "a folder.png");
  EXPECT_EQ(SaveImage(testfiles::Path("a folder.png").c_str(), &pixel, 1, 1, -1, ImageFormatARGB),
            0);
  // A bitmap that cannot be made (no size) writes nothing either.
  EXPECT_EQ(SaveImage(testfiles::Path("nothing.png").c_str(), &pixel, 0, 1, -1, ImageFormatARGB),
            0);
  EXPECT_FALSE(std::filesystem::exists(testfiles::Folder() / "nothing.png"));
}

// A save starts the image library itself, as a load does, and leaves it as it found it:
// stopped when nobody had started it, running (the caller's session intact) otherwise.
TEST_F(Saver, StartsTheImageLibraryItself) {
  ReleaseGdiplus();
  ASSERT_EQ(SessionCount, 0);
  const Pixel pixels[2] = {0xFF102030, 0xFF405060};
  EXPECT_EQ(SaveImage(testfiles::Path("own.png").c_str(), pixels, 2, 1, -1, ImageFormatARGB), 1);
  EXPECT_EQ(SessionCount, 0);
  AcquireGdiplus();
  EXPECT_EQ(Load(testfiles::Path("own.png")), std::vector<Pixel>(pixels, pixels + 2));
  EXPECT_EQ(SaveImage(testfiles::Path("held.png").c_str(), pixels, 2, 1, -1, ImageFormatARGB), 1);
  EXPECT_EQ(SessionCount, 1);
  EXPECT_EQ(Load(testfiles::Path("held.png")), std::vector<Pixel>(pixels, pixels + 2));
}

// Save, load, compare: the lossless formats give back every pixel; JPEG comes close.
TEST_F(Saver, RoundTripsEveryFormat) {
  const int32_t w = 37, h = 23;
  std::mt19937 random(7);
  std::vector<Pixel> opaque(size_t(w) * h), translucent(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Smooth colours (so JPEG has something fair to do) with some noise on top.
      uint32_t r = uint32_t(x * 6 + (random() & 7)), g = uint32_t(y * 10 + (random() & 7)),
               b = uint32_t((x + y) * 3);
      opaque[size_t(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      translucent[size_t(y) * w + x] = (uint32_t(random() & 0xFF) << 24) | (r << 16) | (g << 8) | b;
    }
  struct Case {
    int32_t type;
    const char* name;
    bool alpha;     // keeps alpha
    int tolerance;  // largest channel difference allowed
  } cases[] = {
      {4, "png", true, 0},  {0, "bmp", false, 0},   {3, "tiff", true, 0},
      {2, "gif", false, 0}, {1, "jpeg", false, 12},
  };
  for (const Case& c : cases) {
    SaveType = c.type;
    for (bool withAlpha : {false, true}) {
      if (withAlpha && !c.alpha) continue;
      const std::vector<Pixel>& source = withAlpha ? translucent : opaque;
      std::vector<Pixel> expected = source;
      if (c.type == 2) {
        // GIF holds 256 colours: make the picture fit so the round trip is exact.
        for (Pixel& p : expected) p = 0xFF000000u | (p & 0x00E0E0C0u);
      }
      std::wstring path = testfiles::Path(std::string("round.") + c.name);
      ASSERT_EQ(SaveImage(path.c_str(), expected.data(), w, h, -1,
                          withAlpha ? ImageFormatARGB : ImageFormatRGB),
                1)
          << c.name;
      int32_t lw = 0, lh = 0;
      std::vector<Pixel> loaded = Load(path, &lw, &lh);
      ASSERT_EQ(loaded.size(), expected.size()) << c.name;
      EXPECT_EQ(lw, w);
      EXPECT_EQ(lh, h);
      int worst = 0;
      for (size_t i = 0; i < loaded.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
          int d = int((loaded[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF);
          worst = std::max(worst, d < 0 ? -d : d);
        }
      EXPECT_LE(worst, c.tolerance) << c.name << (withAlpha ? " with alpha" : "");
    }
  }
}

}  // namespace

namespace {

// With no pixel address the frame buffer's DIB section is saved, upright, colour only.
TEST_F(Saver, SavesTheFrameBufferBlock) {
  // The frame buffer's block as the host makes it: a bottom-up DIB section's bits.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  Pixel top[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // alpha bytes are not saved
  Pixel bottom[3] = {0x00FFFFFF, 0x00000000, 0x00808080};
  Pixel* rows = static_cast<Pixel*>(bits);
  std::memcpy(rows + 3, top, sizeof top);
  std::memcpy(rows, bottom, sizeof bottom);
  FrameBufferPixels = rows;
  FrameBufferPixelCount = 6;
  FrameBufferWidth = 3;
  FrameBufferHeight = 2;
  std::wstring path = testfiles::Path("frame.png");
  EXPECT_EQ(SaveImage(path.c_str(), nullptr, 0, 0, 0, 0), 1);
  FrameBufferPixels = nullptr;
  FrameBufferPixelCount = FrameBufferWidth = FrameBufferHeight = 0;
  DeleteObject(dib);
  std::vector<Pixel> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  EXPECT_EQ(Load(path), expected);
  // No frame buffer: nothing to save.
  EXPECT_EQ(SaveImage(testfiles::Path("noframe.png").c_str(), nullptr, 0, 0, 0, 0), 0);
}

}  // namespace

#include "render/surface.h"

namespace {

// The converter's call: a bottom-up surface saved from RowTable[0] with the viewport's
// negative stride, as 32-bit RGB.
TEST_F(Saver, SavesASurfaceUpright) {
  const ViewportRecord saved = Viewport;
  ASSERT_NE(CreateSurface(5, 3, 2, -1), nullptr);
  ASSERT_LT(Viewport.Stride, 0);
  const Pixel drawn[2][3] = {{0x00FF0000, 0x7F00FF00, 0xFF0000FF},
                             {0x12345678, 0x00000000, 0xFFFFFFFF}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) RowTable[y][x] = drawn[y][x];
  std::wstring path = testfiles::Path("surface.png");
  ASSERT_EQ(SaveImage(path.c_str(), RowTable[0], Viewport.ViewWidth, Viewport.ViewHeight,
                      Viewport.Stride, ImageFormatRGB),
            1);
  EXPECT_EQ(FreeSurface(5), 1);
  Viewport = saved;
  std::vector<Pixel> expected;
  for (const auto& row : drawn)
    for (Pixel p : row) expected.push_back(p | 0xFF000000u);
  EXPECT_EQ(Load(path), expected);
}

}  // namespace
