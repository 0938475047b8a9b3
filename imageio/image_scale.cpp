// Scaling a freshly loaded picture to the size a sprite asked for.
// Its resampler is ours off Windows (compat's graphics.cpp): the tests pin GDI+'s bicubic pixels.
#include <windows.h>
#include <gdiplus.h>

#include "imageio/imageio.h"
#include "imageio/scale_plan.h"
#include "render/viewport.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

float NextScaleX = 0.0f;
float NextScaleY = 0.0f;
int32_t FitMode = 0;
int32_t ClearBeforeScale = 0;
float ScaleRatioX = 0.0f;
float ScaleRatioY = 0.0f;
float SourceAspect = 0.0f;
float AspectRatio = 0.0f;
int32_t AspectClass = 0;

namespace {
bool FactorInUse(float factor) { return double(factor) > 1e-5; }
}  // namespace

// Every product and quotient with r is single precision, rounded by + 0.5 and truncation;
// the halvings truncate toward zero.
ScalePlan PlanScale(int32_t fitMode, int32_t w, int32_t h, float r) {
  bool wider = !(double(r) < 0.9999);
  switch (fitMode) {
    case 0: return {1, 1, 0, 0, w, h};
    case 1:
      if (wider) {
        int32_t d = (int32_t(float(h) * r + 0.5f) - h) / 2;
        return {1, 0, 0, -d, w, h + 2 * d};
      } else {
        int32_t d = (int32_t(float(w) / r + 0.5f) - w) / 2;
        return {1, 0, -d, 0, w + 2 * d, h};
      }
    case 2:
      if (wider) {
        int32_t d = (w - int32_t(float(w) / r + 0.5f)) / 2;
        return {1, 1, d, 0, w - 2 * d, h};
      } else {
        int32_t d = (h - int32_t(float(h) * r + 0.5f)) / 2;
        return {1, 1, 0, d, w, h - 2 * d};
      }
    default: return {0, 0, 0, 0, 0, 0};
  }
}

GdiplusBitmap* ResizeBitmap(GdiplusBitmap* source, int32_t width, int32_t height) {
  PixelFormat format = PixelFormat32bppARGB;
  GdipGetImagePixelFormat(source, &format);
  // A graphics context cannot draw into an indexed bitmap (a GIF's own format), so such
  // pictures are scaled into 32-bit ARGB.
  if ((format & PixelFormatIndexed) != 0 || format == PixelFormatUndefined)
    format = PixelFormat32bppARGB;
  GpBitmap* made = nullptr;
  GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &made);
  GpImageAttributes* attributes = nullptr;
  GdipCreateImageAttributes(&attributes);

  UINT w = 0, h = 0;
  GdipGetImageWidth(source, &w);
  GdipGetImageHeight(source, &h);
  float target = float(width) / float(height);
  SourceAspect = float(w) / float(h);
  float r = SourceAspect / target;
  AspectRatio = r;
  if (int32_t(SourceAspect * 1000.0f) == int32_t(target * 1000.0f)) {
    FitMode = 0;
    AspectRatio = 1.0f;
    AspectClass = 0;
  } else if (double(r) > 1.0001) {
    AspectClass = 1;
  } else if (double(r) < 0.9999) {
    AspectClass = 2;
  }

  GpGraphics* graphics = nullptr;
  if (made) GdipGetImageGraphicsContext(made, &graphics);
  GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
  GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
  GdipSetSmoothingMode(graphics, SmoothingModeHighQuality);
  if (ClearBeforeScale != 0) GdipGraphicsClear(graphics, ARGB(BackgroundColour));

  ScalePlan plan = PlanScale(FitMode, int32_t(w), int32_t(h), r);
  if (plan.draw) {
    if (plan.mirror)
      GdipSetImageAttributesWrapMode(attributes, WrapModeTileFlipXY, 0xFF000000, FALSE);
    GdipDrawImageRectRectI(graphics, source, 0, 0, width, height, plan.x, plan.y, plan.width,
                           plan.height, UnitPixel, attributes, nullptr, nullptr);
  }
  if (graphics) GdipDeleteGraphics(graphics);
  if (attributes) GdipDisposeImageAttributes(attributes);
  return made;
}

int32_t ScaleCurrentBitmap(int32_t width, int32_t height) {
  if (!CurrentBitmap) return 0;
  SourceAspect = float(width) / float(height);
  AspectRatio = 1.0f;
  AspectClass = 0;
  UINT w = 0, h = 0;
  GdipGetImageWidth(CurrentBitmap, &w);
  GdipGetImageHeight(CurrentBitmap, &h);
  if (int64_t(w) == width && int64_t(h) == height) return 1;
  // A picture without pixels has no aspect to keep and nothing to resample.
  if (w == 0 || h == 0) return 1;

  int32_t madeWidth, madeHeight;
  if (FactorInUse(NextScaleX)) {
    float f = FactorInUse(NextScaleY) ? NextScaleY : NextScaleX;
    madeWidth = int32_t(float(w) * NextScaleX + 0.5f);
    madeHeight = int32_t(float(h) * f + 0.5f);
  } else {
    madeWidth = width;
    madeHeight = height == -1 ? int32_t((int64_t(h) * width) / int64_t(w)) : height;
  }
  // A side that rounds to nothing (a very wide picture with height -1) keeps one pixel.
  if (madeWidth < 1) madeWidth = 1;
  if (madeHeight < 1) madeHeight = 1;

  GdiplusBitmap* old = CurrentBitmap;
  CurrentBitmap = ResizeBitmap(old, madeWidth, madeHeight);
  GdipDisposeImage(old);
  NextScaleX = 0.0f;
  NextScaleY = 0.0f;
  ScaleRatioX = float(madeWidth) / float(w);
  ScaleRatioY = float(madeHeight) / float(h);
  // The new bitmap could not be made: the old one is gone all the same, and 0 says so.
  return CurrentBitmap ? 1 : 0;
}
