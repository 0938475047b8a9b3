#include "render/viewport.h"

#include <algorithm>

#include "render/dispatch.h"
#include "render/misuse.h"

std::atomic<int32_t> ScreenWidth{240};
std::atomic<int32_t> ScreenHeight{180};
int32_t FullScreen = 0;
Pixel BackgroundColour = 0xFF000000u;

// Left = -1 is what makes the first set-up cover the whole target.
ViewportRecord Viewport = {0, 0, -1,      -1,      0,  0,  0,  0,  0,    0,    0,
                           0, 0, nullptr, nullptr, -1, -1, -1, -1, 1.0f, 1.0f, nullptr};
Pixel* RowTable[RowTableSize];
int32_t BottomUp = 1;
int32_t ViewportNotify = 1;
int32_t FullRedraw = 0;
Pixel* FrameBufferPixels = nullptr;
int32_t FrameBufferPixelCount = 0;
int32_t FrameBufferWidth = 0, FrameBufferHeight = 0;
RenderHooksRecord RenderHooks = {nullptr, nullptr, nullptr, nullptr};
void (*DesktopSizeQuery)(int32_t* width, int32_t* height) = nullptr;
int32_t (*FrameBufferRebuild)() = nullptr;
DirtyRectRecord DirtyRect = {0, 0, 0, 0};

namespace {
// Scale is 1 for a viewport 750 columns wide: this is the single-precision value nearest
// 1/750, and Scale is computed in single precision in the order width, factor, this.
constexpr float ScalePerColumn = 0.0013333333f;

// Both clears go through the Copy fill's row routine, at the level the tables hold. Counts
// are at most a block's pixel count, which fits 32 bits.
void FillPixels(Pixel* p, int64_t count, Pixel colour) {
  RasterRoutines.FillRows[Mode::Copy](p, colour, int32_t(count), 1, 0);
}

// An empty viewport carries no memory range, so clears and presents skip it, and a
// negative MaxX or MaxY, so fills and blits clip everything away. A rectangle that came
// out empty keeps its computed sizes (one of them is zero or negative); a target with no
// usable pixel block gets -1 in both, so nothing reaches the stale row table.
void MakeEmpty(ViewportRecord& v, bool noBlock) {
  if (noBlock) {
    v.MaxX = -1;
    v.MaxY = -1;
    v.ViewWidth = 0;
    v.ViewHeight = 0;
    v.HalfWidth = 0;
    v.HalfHeight = 0;
  }
  v.PixelCount = 0;
  v.MemoryStart = nullptr;
  v.MemoryEnd = nullptr;
}
}  // namespace

int32_t SetScreenSize(int32_t width, int32_t height) {
  int32_t fullScreen = 0;
  if (width == FullScreenWidth) {
    width = ScreenWidth.load();
    height = ScreenHeight.load();
    if (DesktopSizeQuery) DesktopSizeQuery(&width, &height);
    fullScreen = 1;
  }
  // Checked before anything changes, the width rounded up in 64 bits so that no value the
  // caller passes can wrap.
  if (width <= 0 || height <= 0) return 0;
  const int64_t rounded = (int64_t(width) + 7) / 8 * 8;
  if (!ScreenSizeFits(rounded, height)) return 0;
  width = int32_t(rounded);
  const int32_t oldWidth = ScreenWidth.load(), oldHeight = ScreenHeight.load();
  ScreenWidth = width;
  ScreenHeight = height;
  // A frame buffer of another size is made again at the new one; the rebuild also points
  // the viewport at the new block when the old one was the target.
  if (FrameBufferPixels != nullptr && (width != FrameBufferWidth || height != FrameBufferHeight) &&
      FrameBufferRebuild != nullptr) {
    if (FrameBufferRebuild() == 0) {
      // No new one could be had: the old one, its window and the target are as they were.
      ScreenWidth = oldWidth;
      ScreenHeight = oldHeight;
      return 0;
    }
    FullScreen = fullScreen;
    return 1;
  }
  FullScreen = fullScreen;
  if (Viewport.PixelBase == nullptr) {
    // No block yet: the size is the one the frame buffer will be made with.
    Viewport.TargetWidth = width;
    Viewport.TargetHeight = height;
    return 1;
  }
  // A target keeps the size of its own block; only IsScreen can change.
  ViewportNotify = 0;
  SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
  return 1;
}

void TargetFrameBuffer(int32_t notify) {
  Viewport.PixelBase = FrameBufferPixels;
  Viewport.TargetWidth = FrameBufferWidth;
  Viewport.TargetHeight = FrameBufferHeight;
  ViewportNotify = notify;
  SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
}

void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t alignTo8,
                 int32_t bottomUp) {
  ViewportRecord& v = Viewport;
  if (left == -1) {
    v.Left = 0;
    v.Top = 0;
    v.Right = v.TargetWidth - 1;
    v.Bottom = v.TargetHeight - 1;
  } else {
    v.Left = std::max(std::min(left, right), 0);
    v.Right = std::min(std::max(left, right), v.TargetWidth - 1);
    v.Top = std::max(std::min(top, bottom), 0);
    v.Bottom = std::min(std::max(top, bottom), v.TargetHeight - 1);
  }
  if (alignTo8 != 0) {
    v.Left &= ~7;
    v.Top &= ~7;
    v.Right = ((v.Right + 1) & ~7) - 1;
    v.Bottom = ((v.Bottom + 1) & ~7) - 1;
  }
  v.MaxX = v.Right - v.Left;
  v.ViewWidth = v.MaxX + 1;
  v.HalfWidth = v.ViewWidth / 2;
  // The row table holds RowTableSize rows; a taller viewport is cut there so no entry is
  // written past its end and no primitive reaches a row the table does not describe.
  v.MaxY = std::min(v.Bottom - v.Top, RowTableSize - 1);
  v.ViewHeight = v.MaxY + 1;
  v.HalfHeight = v.ViewHeight / 2;
  v.PixelCount = v.ViewHeight * v.ViewWidth;
  BottomUp = bottomUp;
  v.Stride = (1 - 2 * (bottomUp != 0 ? 1 : 0)) * v.TargetWidth * 4;
  v.FullWidth = v.ViewWidth == v.TargetWidth ? 1 : 0;
  v.FullHeight = v.ViewHeight == v.TargetHeight ? 1 : 0;
  v.IsScreen =
      (v.TargetWidth == ScreenWidth.load() && v.TargetHeight == ScreenHeight.load()) ? 1 : 0;

  if (v.PixelBase == nullptr) {
    MakeEmpty(v, true);
  } else if (v.MaxX < 0 || v.MaxY < 0) {
    MakeEmpty(v, false);
  } else {
    const intptr_t w = v.TargetWidth;
    if (bottomUp != 0) {
      Pixel* row = v.PixelBase + (intptr_t(v.TargetHeight - 1 - v.Top) * w + v.Left);
      for (int32_t i = 0; i <= v.MaxY; ++i, row -= w) RowTable[i] = row;
      v.MemoryStart = RowTable[v.MaxY];
      v.MemoryEnd = RowTable[0] + v.MaxX;
    } else {
      Pixel* row = v.PixelBase + (intptr_t(v.Top) * w + v.Left);
      for (int32_t i = 0; i <= v.MaxY; ++i, row += w) RowTable[i] = row;
      v.MemoryStart = RowTable[0];
      v.MemoryEnd = RowTable[v.MaxY] + v.MaxX;
    }
  }
  v.Scale = float(v.ViewWidth) * v.ScaleFactor * ScalePerColumn;
  if (ViewportNotify != 0 && RenderHooks.ViewportChanged) RenderHooks.ViewportChanged();
  ViewportNotify = 1;
}

void ClearFrameBuffer() {
  if (!FrameBufferPixels) return;
  const int64_t count =
      std::min<int64_t>(int64_t(ScreenWidth.load()) * ScreenHeight.load(), FrameBufferPixelCount);
  FillPixels(FrameBufferPixels, count, BackgroundColour);
}

void ClearViewport() {
  PLENWICK_CHECK_DRAWING("ClearViewport");
  if (RenderHooks.BeforeClear && RenderHooks.BeforeClear() == 0) return;
  if (RenderHooks.CustomClear) {
    RenderHooks.CustomClear();
    return;
  }
  if (ViewportEmpty()) return;
  if (Viewport.FullWidth == 1) {
    // Rows of a full-width viewport lie back to back: one run from MemoryStart.
    FillPixels(Viewport.MemoryStart, Viewport.PixelCount, BackgroundColour);
    return;
  }
  char* row = reinterpret_cast<char*>(RowTable[0]);
  for (int32_t y = 0; y < Viewport.ViewHeight; ++y, row += Viewport.Stride)
    FillPixels(reinterpret_cast<Pixel*>(row), Viewport.ViewWidth, BackgroundColour);
}

void GrowDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DirtyRect.Left = std::min(DirtyRect.Left, left);
  DirtyRect.Top = std::min(DirtyRect.Top, top);
  DirtyRect.Right = std::max(DirtyRect.Right, right);
  DirtyRect.Bottom = std::max(DirtyRect.Bottom, bottom);
}
