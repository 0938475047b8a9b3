/*
 * Checks the geometry and clearing code behind Viewport, RowTable and the screen size, whose state
 * lives in globals. UseFrameBuffer sets a screen size, allocates a block with guard pixels at both
 * ends and points those globals at it. A test then calls SetViewport or SetScreenSize and compares
 * the recomputed fields, or the block's pixels, with numbers worked out by hand. TearDown puts
 * back the viewport record, the frame buffer fields, the hooks and the row direction;
 * BackgroundColour, FrameBufferRebuild and DirtyRect are put back by the tests that change them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/viewport.h"

namespace {

// A bottom-up pixel block standing in for the frame buffer, with guard pixels around it.
class ViewportTest : public ::testing::Test {
 protected:
  static constexpr int kGuard = 64;
  std::vector<Pixel> storage;
  Pixel* block = nullptr;

  // The screen size comes first because the block is sized from the rounded ScreenWidth, not from
  // the width passed in. The closing whole-target SetViewport must follow the new PixelBase, or
  // RowTable would still describe the earlier target.
  void UseFrameBuffer(int32_t width, int32_t height) {
    SetScreenSize(width, height);
    storage.assign(size_t(ScreenWidth) * ScreenHeight + 2 * kGuard, 0xDEADBEEFu);
    block = storage.data() + kGuard;
    FrameBufferPixels = block;
    FrameBufferPixelCount = ScreenWidth * ScreenHeight;
    FrameBufferWidth = ScreenWidth;
    FrameBufferHeight = ScreenHeight;
    Viewport.PixelBase = block;
    SetViewport(-1, 0, 0, 0, 0, 1);
  }
  // Leaves no target behind: block points into storage, which dies with the fixture, and
  // ScreenSizeLimits needs to start without a frame buffer.
  void TearDown() override {
    Viewport = ViewportRecord{0, 0, -1,      -1,      0,  0,  0,  0,  0,    0,    0,
                              0, 0, nullptr, nullptr, -1, -1, -1, -1, 1.0f, 1.0f, nullptr};
    FrameBufferPixels = nullptr;
    FrameBufferPixelCount = 0;
    FrameBufferWidth = FrameBufferHeight = 0;
    RenderHooks = {};
    DesktopSizeQuery = nullptr;
    BottomUp = 1;
  }
  bool GuardsIntact() const {
    // One index walks both guards, forwards from the start and backwards from the end, so a write
    // up to 64 pixels outside the block on either side is noticed.
    for (int i = 0; i < kGuard; ++i)
      if (storage[i] != 0xDEADBEEFu || storage[storage.size() - 1 - i] != 0xDEADBEEFu) return false;
    return true;
  }
};

TEST_F(ViewportTest, ScreenSizeRoundsWidthUpToEight) {
  struct Case {
    int32_t w, h, wantW, wantH;
  };
  for (Case c : {Case{321, 200, 328, 200}, Case{320, 174, 320, 174}, Case{1, 5, 8, 5},
                 Case{9, 3, 16, 3}, Case{8, 1, 8, 1}}) {
    SetScreenSize(c.w, c.h);
    EXPECT_EQ(ScreenWidth.load(), c.wantW) << c.w;
    EXPECT_EQ(ScreenHeight.load(), c.wantH) << c.w;
    EXPECT_EQ(Viewport.TargetWidth, c.wantW);
    EXPECT_EQ(Viewport.TargetHeight, c.wantH);
    EXPECT_EQ(FullScreen, 0);
  }
}

// Before any frame buffer exists: sizes up to the limits are taken (and become the target's
// size to come), others refused with the size before them kept.
TEST_F(ViewportTest, ScreenSizeLimits) {
  struct Case {
    int32_t w, h, taken;
  };
  // The limits apply after rounding: 32753 becomes 32760 and passes, 32761 becomes 32768 and
  // fails. Area counts too: 16384 x 16384 is taken, while one more row, or 8 more columns, is
  // refused although each side alone would fit.
  const Case cases[] = {
      {32760, 1, 1},     {8, 32767, 1},     {16384, 16384, 1}, {32753, 8192, 1},
      {32761, 1, 0},     {8, 32768, 0},     {16384, 16385, 0}, {16392, 16384, 0},
      {0, 5, 0},         {5, 0, 0},         {-1, 5, 0},        {5, -1, 0},
      {INT32_MAX, 1, 0}, {1, INT32_MAX, 0}, {INT32_MIN, 1, 0}, {100000, 100000, 0},
  };
  for (const Case& c : cases) {
    // Starting each case from a known size lets a refused one prove that 320 x 174 survived.
    ASSERT_EQ(SetScreenSize(320, 174), 1);
    EXPECT_EQ(SetScreenSize(c.w, c.h), c.taken) << c.w << " x " << c.h;
    const int32_t wantW = c.taken ? int32_t((int64_t(c.w) + 7) / 8 * 8) : 320;
    const int32_t wantH = c.taken ? c.h : 174;
    EXPECT_EQ(ScreenWidth.load(), wantW) << c.w << " x " << c.h;
    EXPECT_EQ(ScreenHeight.load(), wantH) << c.w << " x " << c.h;
    EXPECT_EQ(Viewport.TargetWidth, wantW) << c.w << " x " << c.h;
    EXPECT_EQ(Viewport.TargetHeight, wantH) << c.w << " x " << c.h;
  }
  // The desktop's size is held to the same rule.
  DesktopSizeQuery = [](int32_t* w, int32_t* h) {
    *w = 0;
    *h = 0;
  };
  // The loop's last case was refused, so 320 is still the width to be kept, and a refused desktop
  // size must not switch FullScreen on either.
  EXPECT_EQ(SetScreenSize(FullScreenWidth, 0), 0);
  EXPECT_EQ(ScreenWidth.load(), 320);
  EXPECT_EQ(FullScreen, 0);
}

TEST_F(ViewportTest, FullScreenTakesTheDesktopSize) {
  DesktopSizeQuery = [](int32_t* w, int32_t* h) {
    *w = 1366;
    *h = 767;
  };
  SetScreenSize(FullScreenWidth, 0);
  EXPECT_EQ(ScreenWidth.load(), 1368);  // rounded up to a multiple of 8
  EXPECT_EQ(ScreenHeight.load(), 767);  // never rounded
  EXPECT_EQ(FullScreen, 1);
}

TEST_F(ViewportTest, RectangleArithmetic) {
  UseFrameBuffer(320, 174);
  struct Case {
    int32_t l, t, r, b, align;
    int32_t wantL, wantT, wantR, wantB;
  };
  // Corners are inclusive. With align set, left and top drop to a multiple of 8 and the other two
  // end one short of a multiple of 8: 3, 5, 100, 60 gives 0, 0, 95, 55. In the last case right 6
  // becomes -1, which is a width of 0.
  const Case cases[] = {
      {50, 40, 10, 20, 0, 10, 20, 50, 40},    // corners ordered
      {-5, -5, 400, 300, 0, 0, 0, 319, 173},  // intersected with the target
      {-1, 7, 8, 9, 0, 0, 0, 319, 173},       // -1 in left: the whole target
      {3, 5, 100, 60, 1, 0, 0, 95, 55},       // alignTo8
      {-1, 0, 0, 0, 1, 0, 0, 319, 167},       // whole target aligned: 320 x 168
      {3, 0, 6, 10, 1, 0, 0, -1, 7},          // aligned away to zero width
  };
  for (const Case& c : cases) {
    SetViewport(c.l, c.t, c.r, c.b, c.align, 1);
    EXPECT_EQ(Viewport.Left, c.wantL);
    EXPECT_EQ(Viewport.Top, c.wantT);
    EXPECT_EQ(Viewport.Right, c.wantR);
    EXPECT_EQ(Viewport.Bottom, c.wantB);
    EXPECT_EQ(Viewport.ViewWidth, c.wantR - c.wantL + 1);
    EXPECT_EQ(Viewport.ViewHeight, c.wantB - c.wantT + 1);
  }
  SetViewport(50, 40, 10, 20, 0, 1);
  const ViewportRecord& v = Viewport;
  // MaxX and MaxY are the last valid coordinates, one less than the sizes. The halves are
  // truncated (41 / 2 = 20), PixelCount is 41 * 21, and Stride is in bytes: 320 pixels of 4 bytes,
  // negative because the next picture row lies lower in memory.
  EXPECT_EQ(v.MaxX, 40);
  EXPECT_EQ(v.MaxY, 20);
  EXPECT_EQ(v.ViewWidth, 41);
  EXPECT_EQ(v.ViewHeight, 21);
  EXPECT_EQ(v.HalfWidth, 20);
  EXPECT_EQ(v.HalfHeight, 10);
  EXPECT_EQ(v.PixelCount, 861);
  EXPECT_EQ(v.Stride, -1280);
  EXPECT_EQ(v.FullWidth, 0);
  EXPECT_EQ(v.IsScreen, 1);
  // Row 0 of the viewport is picture row 20, which a bottom-up block keeps 153 rows up.
  EXPECT_EQ(RowTable[0], block + (173 - 20) * 320 + 10);
  EXPECT_EQ(RowTable[20], block + (173 - 40) * 320 + 10);

  SetViewport(-5, -5, 400, 300, 0, 1);
  EXPECT_EQ(v.FullWidth, 1);
  EXPECT_EQ(v.FullHeight, 1);
  EXPECT_EQ(v.IsScreen, 1);
}

TEST_F(ViewportTest, RowTableBottomUpAndTopDown) {
  UseFrameBuffer(320, 174);
  // The top picture row is the last one in memory, at 173 * 320 = 55360. MemoryEnd points at the
  // last pixel itself, 320 * 174 - 1 = 55679, not one past it.
  EXPECT_EQ(RowTable[0], block + 55360);
  EXPECT_EQ(RowTable[173], block);
  EXPECT_EQ(Viewport.MemoryStart, block);
  EXPECT_EQ(Viewport.MemoryEnd, block + 55679);
  EXPECT_EQ(Viewport.Stride, -1280);
  // Stride counts bytes, so the step is made on char pointers; adding it to a Pixel pointer would
  // move four times too far.
  for (int i = 0; i < 173; ++i)
    ASSERT_EQ(reinterpret_cast<char*>(RowTable[i]) + Viewport.Stride,
              reinterpret_cast<char*>(RowTable[i + 1]));

  // The last argument 0 selects top-down rows, so the stride turns positive and row 0 has the
  // lowest address.
  SetViewport(10, 20, 50, 40, 0, 0);
  EXPECT_EQ(BottomUp, 0);
  EXPECT_EQ(Viewport.Stride, 1280);
  EXPECT_EQ(RowTable[0], block + 20 * 320 + 10);
  EXPECT_EQ(Viewport.MemoryStart, RowTable[0]);
  EXPECT_EQ(Viewport.MemoryEnd, RowTable[20] + 40);
}

TEST_F(ViewportTest, ScaleInSinglePrecision) {
  UseFrameBuffer(320, 174);
  // The comparison is exact, so the product has to be formed in float and in this order. A changed
  // ScaleFactor is read back only after another SetViewport.
  EXPECT_EQ(Viewport.Scale, float(320) * 1.0f * 0.0013333333f);
  Viewport.ScaleFactor = 3.0f;
  SetViewport(0, 0, 99, 9, 0, 1);
  EXPECT_EQ(Viewport.Scale, float(100) * 3.0f * 0.0013333333f);
}

TEST_F(ViewportTest, ClearsWriteExactlyTheViewport) {
  UseFrameBuffer(320, 174);
  BackgroundColour = 0xFFA0B400u;
  ClearFrameBuffer();
  // A uniform first fill makes every later change visible, so the next clear can be checked pixel
  // by pixel.
  for (int i = 0; i < 320 * 174; ++i) ASSERT_EQ(block[i], 0xFFA0B400u) << i;
  EXPECT_TRUE(GuardsIntact());

  BackgroundColour = 0xFF000001u;
  SetViewport(10, 20, 50, 40, 0, 1);
  ClearViewport();
  int changed = 0;
  for (int y = 0; y < 174; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 10 && x <= 50 && y >= 20 && y <= 40;
      const Pixel p = block[(173 - y) * 320 + x];
      ASSERT_EQ(p, inside ? 0xFF000001u : 0xFFA0B400u) << x << "," << y;
      changed += inside;
    }
  // 41 columns by 21 rows; the count proves that the loop really met the inside of the rectangle.
  EXPECT_EQ(changed, 861);

  // A full-width viewport is cleared as one run.
  SetViewport(0, 100, 319, 101, 0, 1);
  BackgroundColour = 7;
  ClearViewport();
  // Row 101 lies just below row 100 in memory, so the run covers offsets 23040 to 23679. The first
  // two checks read the neighbours 23360 and 23359, where the rows meet; the third reads 23039,
  // the pixel right before the run.
  EXPECT_EQ(block[(173 - 100) * 320], 7u);
  EXPECT_EQ(block[(173 - 101) * 320 + 319], 7u);
  EXPECT_EQ(block[(173 - 102) * 320 + 319], 0xFFA0B400u);
  EXPECT_TRUE(GuardsIntact());
  // TearDown does not reset this colour, and EmptyViewportClearsNothing expects its first
  // ClearFrameBuffer to fill with opaque black.
  BackgroundColour = 0xFF000000u;
}

TEST_F(ViewportTest, EmptyViewportClearsNothing) {
  UseFrameBuffer(320, 174);
  ClearFrameBuffer();
  BackgroundColour = 0x12345678u;
  for (auto rect : {std::vector<int32_t>{400, 0, 500, 10, 0},  // right of the target
                    std::vector<int32_t>{0, 200, 10, 300, 0},  // below it
                    std::vector<int32_t>{3, 0, 6, 10, 1}}) {   // aligned away
    SetViewport(rect[0], rect[1], rect[2], rect[3], rect[4], 1);
    EXPECT_TRUE(ViewportEmpty());
    EXPECT_LT(std::min(Viewport.MaxX, Viewport.MaxY), 0);
    EXPECT_EQ(Viewport.MemoryStart, nullptr);
    ClearViewport();
  }
  for (int i = 0; i < 320 * 174; ++i) ASSERT_EQ(block[i], 0xFF000000u) << i;
  EXPECT_TRUE(GuardsIntact());
  BackgroundColour = 0xFF000000u;
}

TEST_F(ViewportTest, HooksAndNotification) {
  // The hooks are lambdas without captures, so what they count or return has to be static, and is
  // set again here because statics outlive a run.
  static int changed, before, custom;
  static int32_t allow;
  changed = before = custom = 0;
  UseFrameBuffer(64, 8);
  RenderHooks.ViewportChanged = [] { ++changed; };
  SetViewport(0, 0, 9, 9, 0, 1);
  EXPECT_EQ(changed, 1);
  SetScreenSize(64, 8);  // recomputes the viewport without the notification, once
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ViewportNotify, 1);
  SetViewport(0, 0, 9, 9, 0, 1);
  EXPECT_EQ(changed, 2);

  ClearFrameBuffer();
  RenderHooks.BeforeClear = [] {
    ++before;
    return allow;
  };
  RenderHooks.CustomClear = [] { ++custom; };
  BackgroundColour = 5;
  // A BeforeClear result of 0 stops the clear altogether, so not even CustomClear runs; a nonzero
  // result lets it go on.
  allow = 0;
  ClearViewport();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(custom, 0);
  allow = 1;
  ClearViewport();
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(block[7 * 64], 0xFF000000u);  // the custom clear replaced the fill
  BackgroundColour = 0xFF000000u;
}

TEST_F(ViewportTest, ScreenSizeChangeStaysInsideTheOldBlock) {
  UseFrameBuffer(64, 8);
  // Larger than the block, and nothing here makes a new frame buffer: the target keeps
  // the block's size, also for a later whole-target viewport.
  SetScreenSize(640, 480);
  EXPECT_EQ(Viewport.TargetWidth, 64);
  EXPECT_EQ(Viewport.TargetHeight, 8);
  // The screen is now 640 x 480 over a 64 x 8 target, so the target no longer counts as the
  // screen; it does again once both are 64 x 8.
  EXPECT_EQ(Viewport.IsScreen, 0);
  SetViewport(-1, 0, 0, 0, 0, 1);
  EXPECT_EQ(Viewport.PixelCount, 64 * 8);
  ClearViewport();
  EXPECT_TRUE(GuardsIntact());
  SetScreenSize(32, 8);  // smaller: the rows keep the block's length
  EXPECT_EQ(Viewport.TargetWidth, 64);
  EXPECT_EQ(Viewport.Stride, -64 * 4);
  SetScreenSize(64, 8);
  EXPECT_EQ(Viewport.IsScreen, 1);
}

TEST_F(ViewportTest, ScreenSizeChangeAsksForANewFrameBuffer) {
  static int rebuilds;
  rebuilds = 0;
  UseFrameBuffer(64, 8);
  FrameBufferRebuild = [] {
    ++rebuilds;
    return int32_t(0);  // refused: the old block stays the target, at its size
  };
  EXPECT_EQ(SetScreenSize(64, 8), 1);  // the same size: nothing to rebuild
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(SetScreenSize(128, 8), 0);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(ScreenWidth.load(), 64);  // the size before it stays
  EXPECT_EQ(Viewport.TargetWidth, 64);
  EXPECT_EQ(Viewport.IsScreen, 1);
  FrameBufferRebuild = nullptr;
}

TEST_F(ViewportTest, RowTableNeverOverruns) {
  // A target taller than the row table keeps its viewport to the table's rows.
  std::vector<Pixel> tall(size_t(RowTableSize) + 10);
  Viewport.TargetWidth = 1;
  Viewport.TargetHeight = RowTableSize + 10;
  Viewport.PixelBase = tall.data();
  // Rows are one pixel wide and bottom-up, so the table's last row sits at (RowTableSize + 9) -
  // (RowTableSize - 1) = 10, and the ten lowest pixels stay out of reach.
  SetViewport(-1, 0, 0, 0, 0, 1);
  EXPECT_EQ(Viewport.MaxY, RowTableSize - 1);
  EXPECT_EQ(RowTable[RowTableSize - 1], tall.data() + 10);
}

// Growing takes the minimum of left and top and the maximum of right and bottom. From an all-zero
// rectangle, left 5 therefore leaves 0, and only a negative left such as -3 moves that edge.
TEST(DirtyRect, GrowsFromTheOrigin) {
  DirtyRect = {0, 0, 0, 0};
  GrowDirtyRect(5, 6, 100, 50);
  EXPECT_EQ(DirtyRect.Left, 0);
  EXPECT_EQ(DirtyRect.Top, 0);
  EXPECT_EQ(DirtyRect.Right, 100);
  EXPECT_EQ(DirtyRect.Bottom, 50);
  GrowDirtyRect(-3, 2, 10, 60);
  EXPECT_EQ(DirtyRect.Left, -3);
  EXPECT_EQ(DirtyRect.Bottom, 60);
  EXPECT_EQ(DirtyRect.Right, 100);
  DirtyRect = {0, 0, 0, 0};
}

}  // namespace
