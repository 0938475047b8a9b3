// Scaling on load: target sizes, one-shot factors, aspect classes, the source rectangles
// of the fit modes, and what the resampler does to pixels.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <functional>
#include <vector>

#include "imageio/imageio.h"
#include "imageio/scale_plan.h"
#include "render/viewport.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

class Scaling : public ::testing::Test {
 protected:
  void SetUp() override {
    AcquireGdiplus();
    NextScaleX = NextScaleY = 0.0f;
    FitMode = 0;
    ClearBeforeScale = 0;
  }
  void TearDown() override {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    FitMode = 0;
    ClearBeforeScale = 0;
    while (SessionCount > 0) ReleaseGdiplus();
  }

  // Makes CurrentBitmap a w x h ARGB picture whose pixel (x, y) is colour(x, y).
  static void MakePicture(int32_t w, int32_t h,
                          const std::function<Pixel(int32_t, int32_t)>& colour) {
    ReleaseCurrentBitmap();
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppARGB, nullptr, &bitmap), Ok);
    BitmapData data;
    Rect all(0, 0, w, h);
    ASSERT_EQ(GdipBitmapLockBits(bitmap, &all, ImageLockModeWrite, PixelFormat32bppARGB, &data),
              Ok);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        reinterpret_cast<Pixel*>(static_cast<uint8_t*>(data.Scan0) +
                                 ptrdiff_t(y) * data.Stride)[x] = colour(x, y);
    GdipBitmapUnlockBits(bitmap, &data);
    CurrentBitmap = bitmap;
  }

  static std::pair<int32_t, int32_t> Size() {
    UINT w = 0, h = 0;
    GdipGetImageWidth(CurrentBitmap, &w);
    GdipGetImageHeight(CurrentBitmap, &h);
    return {int32_t(w), int32_t(h)};
  }

  static std::vector<Pixel> Pixels() {
    std::vector<Pixel> out;
    if (LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 1) return out;
    for (int32_t y = 0; y < PixelLock.Height; ++y) {
      const Pixel* row =
          reinterpret_cast<const Pixel*>(PixelLock.Scan0 + ptrdiff_t(y) * PixelLock.Stride);
      out.insert(out.end(), row, row + PixelLock.Width);
    }
    UnlockBitmapPixels();
    return out;
  }
};

Pixel Grey(int32_t, int32_t) { return 0xFF808080; }

TEST_F(Scaling, WithoutBitmapGivesZero) { EXPECT_EQ(ScaleCurrentBitmap(10, 10), 0); }

// A new bitmap that cannot be made (larger than any bitmap may be) leaves none, and the
// result says so.
TEST_F(Scaling, ASizeThatCannotBeMadeGivesZeroAndNoBitmap) {
  MakePicture(4, 3, Grey);
  EXPECT_EQ(ScaleCurrentBitmap(70000, 70000), 0);
  EXPECT_EQ(CurrentBitmap, nullptr);
}

TEST_F(Scaling, SameSizeLeavesThePictureAndTheFactors) {
  MakePicture(400, 300, Grey);
  GdiplusBitmap* before = CurrentBitmap;
  NextScaleX = 0.5f;
  EXPECT_EQ(ScaleCurrentBitmap(400, 300), 1);
  EXPECT_EQ(CurrentBitmap, before);
  EXPECT_EQ(NextScaleX, 0.5f);
}

TEST_F(Scaling, HeightMinusOneKeepsTheAspect) {
  MakePicture(400, 300, Grey);
  FitMode = 2;
  EXPECT_EQ(ScaleCurrentBitmap(100, -1), 1);
  EXPECT_EQ(Size(), std::make_pair(100, 75));
  EXPECT_EQ(ScaleRatioX, 0.25f);
  EXPECT_EQ(ScaleRatioY, 0.25f);
  EXPECT_EQ(AspectClass, 0);
  EXPECT_EQ(FitMode, 0);
}

TEST_F(Scaling, FactorsOverrideTheRequestOnce) {
  struct Case {
    float x, y;
    std::pair<int32_t, int32_t> size;
  } cases[] = {
      {0.5f, 0.0f, {200, 150}},
      {0.5f, 2.0f, {200, 600}},
      {0.000001f, 0.0f, {10, 10}},  // too small to count: the request applies
  };
  for (const Case& c : cases) {
    MakePicture(400, 300, Grey);
    NextScaleX = c.x;
    NextScaleY = c.y;
    EXPECT_EQ(ScaleCurrentBitmap(10, 10), 1);
    EXPECT_EQ(Size(), c.size) << c.x << " " << c.y;
    EXPECT_EQ(NextScaleX, 0.0f);
    EXPECT_EQ(NextScaleY, 0.0f);
  }
}

TEST_F(Scaling, AVeryWidePictureKeepsAtLeastOneRow) {
  MakePicture(1000, 1, Grey);
  EXPECT_EQ(ScaleCurrentBitmap(100, -1), 1);
  EXPECT_EQ(Size(), std::make_pair(100, 1));
}

TEST_F(Scaling, AspectClassesAndFitRectangles) {
  struct Case {
    int32_t width, height;
    float ratio;
    int32_t aspectClass;
    ScalePlan stretch, bands, crop;
  } cases[] = {
      {300,
       300,
       1.3333334f,
       1,
       {1, 1, 0, 0, 400, 300},
       {1, 0, 0, -50, 400, 400},
       {1, 1, 50, 0, 300, 300}},
      {400,
       100,
       0.33333334f,
       2,
       {1, 1, 0, 0, 400, 300},
       {1, 0, -400, 0, 1200, 300},
       {1, 1, 0, 100, 400, 100}},
  };
  for (const Case& c : cases) {
    MakePicture(400, 300, Grey);
    EXPECT_EQ(ScaleCurrentBitmap(c.width, c.height), 1);
    EXPECT_EQ(AspectRatio, c.ratio);
    EXPECT_EQ(AspectClass, c.aspectClass);
    EXPECT_EQ(Size(), std::make_pair(c.width, c.height));
    const ScalePlan* plans[3] = {&c.stretch, &c.bands, &c.crop};
    for (int32_t mode = 0; mode < 3; ++mode) {
      ScalePlan p = PlanScale(mode, 400, 300, c.ratio);
      const ScalePlan& e = *plans[mode];
      EXPECT_EQ(std::vector<int32_t>({p.draw, p.mirror, p.x, p.y, p.width, p.height}),
                std::vector<int32_t>({e.draw, e.mirror, e.x, e.y, e.width, e.height}))
          << c.width << "x" << c.height << " mode " << mode;
    }
    EXPECT_EQ(PlanScale(3, 400, 300, c.ratio).draw, 0);
  }
}

TEST_F(Scaling, SameAspectResetsTheFitMode) {
  for (int32_t mode : {1, 2}) {
    MakePicture(400, 300, Grey);
    FitMode = mode;
    EXPECT_EQ(ScaleCurrentBitmap(200, 150), 1);
    EXPECT_EQ(FitMode, 0);
    EXPECT_EQ(AspectRatio, 1.0f);
    EXPECT_EQ(AspectClass, 0);
  }
}

// A flat picture stays flat at any size: mirrored edges add nothing darker or lighter.
TEST_F(Scaling, FlatColourStaysFlatUpAndDown) {
  for (auto size : {std::make_pair(13, 7), std::make_pair(97, 131)}) {
    MakePicture(40, 30, [](int32_t, int32_t) { return Pixel(0xFF3366CC); });
    ASSERT_EQ(ScaleCurrentBitmap(size.first, size.second), 1);
    for (Pixel p : Pixels()) ASSERT_EQ(p, 0xFF3366CCu);
  }
}

// Shrinking a one-pixel checkerboard by 8 must average it, not pick every eighth pixel.
TEST_F(Scaling, DownscalingDoesNotAlias) {
  MakePicture(256, 256, [](int32_t x, int32_t y) {
    return ((x + y) & 1) ? Pixel(0xFFFFFFFF) : Pixel(0xFF000000);
  });
  ASSERT_EQ(ScaleCurrentBitmap(32, 32), 1);
  for (Pixel p : Pixels()) {
    int grey = int(p & 0xFF);
    ASSERT_NEAR(grey, 128, 3);
  }
}

TEST_F(Scaling, UpscalingKeepsAnEdgeSharpAndInRange) {
  // Left half black, right half white; the cubic may ring but values stay in 0..255 and
  // the far sides keep their colour.
  MakePicture(8, 8,
              [](int32_t x, int32_t) { return x < 4 ? Pixel(0xFF000000) : Pixel(0xFFFFFFFF); });
  ASSERT_EQ(ScaleCurrentBitmap(64, 64), 1);
  std::vector<Pixel> p = Pixels();
  EXPECT_EQ(p[0], 0xFF000000u);
  EXPECT_EQ(p[63], 0xFFFFFFFFu);
  EXPECT_GT(p[32] & 0xFF, p[31] & 0xFF);
}

TEST_F(Scaling, BandsAreTransparentUnlessCleared) {
  MakePicture(400, 300, [](int32_t, int32_t) { return Pixel(0xFF20A040); });
  FitMode = 1;
  ASSERT_EQ(ScaleCurrentBitmap(300, 300), 1);
  std::vector<Pixel> p = Pixels();
  EXPECT_EQ(p[size_t(5) * 300 + 150] >> 24, 0u);       // band above
  EXPECT_EQ(p[size_t(294) * 300 + 150] >> 24, 0u);     // band below
  EXPECT_EQ(p[size_t(150) * 300 + 150], 0xFF20A040u);  // the picture

  MakePicture(400, 300, [](int32_t, int32_t) { return Pixel(0xFF20A040); });
  FitMode = 1;
  ClearBeforeScale = 1;
  Pixel saved = BackgroundColour;
  BackgroundColour = 0xFF0000FF;
  ASSERT_EQ(ScaleCurrentBitmap(300, 300), 1);
  BackgroundColour = saved;
  p = Pixels();
  EXPECT_EQ(p[size_t(5) * 300 + 150], 0xFF0000FFu);
  EXPECT_EQ(p[size_t(150) * 300 + 150], 0xFF20A040u);
}

TEST_F(Scaling, CropShowsTheMiddleOfThePicture) {
  // Left third red, middle green, right third blue; cropping 400 x 300 into a square
  // keeps columns 50..349, so the left edge is red, the middle green.
  MakePicture(400, 300, [](int32_t x, int32_t) {
    return x < 133 ? Pixel(0xFFFF0000) : x < 267 ? Pixel(0xFF00FF00) : Pixel(0xFF0000FF);
  });
  FitMode = 2;
  ASSERT_EQ(ScaleCurrentBitmap(300, 300), 1);
  std::vector<Pixel> p = Pixels();
  EXPECT_EQ(p[size_t(150) * 300 + 0], 0xFFFF0000u);
  EXPECT_EQ(p[size_t(150) * 300 + 150], 0xFF00FF00u);
  EXPECT_EQ(p[size_t(150) * 300 + 299], 0xFF0000FFu);
  // Column 83 of the square shows source column 133, the first green one.
  EXPECT_NE(p[size_t(150) * 300 + 70], 0xFF00FF00u);
}

}  // namespace
