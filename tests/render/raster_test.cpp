// FillRect, BlitPixels and DrawSpan through the public entry points, at every SIMD level
// the machine runs: clipping, mode selection, and pixels outside the drawn area untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster_support.h"
#include "render/blend.h"
#include "render/blit.h"
#include "render/fill.h"
#include "render/span.h"
#include "render/surface.h"

using namespace raster_test;

namespace {

// Fixture run once per SIMD level in the list at the end of the file. The level is held in a
// LevelScope owned by the fixture, so it stays selected through the test body, including the
// destruction of the body's Canvas, and the earlier level comes back when the fixture is
// destroyed.
class RasterAtLevel : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no routine of a level above the
    // CPU's highest is called. The comparison relies on the levels being numbered in rising order.
    if (GetParam() > HighestSimdLevel()) GTEST_SKIP() << "CPU cannot run this level";
    // Built here, not as a plain member, because the choice must follow the skip check; on a
    // skipped level the pointer stays null and nothing has to be restored.
    level_ = std::make_unique<LevelScope>(GetParam());
    ASSERT_TRUE(level_->Ok());
  }
  std::unique_ptr<LevelScope> level_;
};

std::string LevelName(const ::testing::TestParamInfo<SimdLevel>& info) {
  return SimdLevelName(info.param);
}

// The expected target after combining colour into the inclusive target-coordinate
// rectangle (which the caller has already clipped).
std::vector<Pixel> ExpectFill(Canvas& c, int32_t l, int32_t t, int32_t r, int32_t b, Pixel colour,
                              BlendMode mode) {
  // Copies the whole block, guards included, so comparing it with the drawn block also catches
  // writes outside the target. Call this before the drawing routine: it reads the old destination
  // pixels from the canvas.
  std::vector<Pixel> before(c.Block());
  Pixel* base = c.Pixels();
  for (int32_t y = t; y <= b; ++y)
    for (int32_t x = l; x <= r; ++x) {
      Pixel& p = c.At(x, y);
      // The pointer difference counts from the first target pixel, so the guard length is added to
      // index the whole block. On a bottom-up 320 x 174 target, pixel (0, 0) lies at 173 * 320 =
      // 55360, which is index 55424 in the copy.
      before[size_t(&p - base) + Canvas::Guard] = BlendPixel(mode, p, colour);
    }
  return before;
}

// Clipping cases on a 320 x 174 target whose viewport is the whole target (dx = dy = 0) or
// (20, 10) to (299, 163). Expected rectangles are in viewport coordinates; empty when l > r.
struct FillCase {
  int32_t left, top, right, bottom;
  int32_t wantLeft, wantTop, wantRight, wantBottom;
};
// Right and bottom are inclusive. The wanted values are for the whole-target viewport; the test
// cuts them down further for the inset one. In the last row, right - left + 1 does not fit in 32
// bits, so a width taken before clipping would overflow.
const FillCase FillCases[] = {
    {-10, -10, 5, 5, 0, 0, 5, 5},  // 36 pixels from the corner
    {5, 5, 4, 10, 1, 0, 0, 0},     // reversed corners are not swapped
    {5, 10, 9, 5, 1, 0, 0, 0},
    {320, 0, 400, 10, 1, 0, 0, 0},     // starts right of MaxX
    {0, 174, 10, 200, 1, 0, 0, 0},     // starts below MaxY
    {-20, -5, -1, 10, 1, 0, 0, 0},     // wholly left
    {7, 0, 7, 173, 7, 0, 7, 173},      // one pixel wide: the column routine
    {0, 0, 319, 173, 0, 0, 319, 173},  // all 55680 pixels
    {300, 170, 1000, 1000, 300, 170, 319, 173},
    {3, 9, 3, 9, 3, 9, 3, 9},  // one pixel
    {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 319, 173},
};

TEST_P(RasterAtLevel, FillRectClipsToTheViewportWithoutReorderingCorners) {
  Bytes bytes(7);
  for (const bool inset : {false, true}) {
    Canvas c(320, 174);
    if (inset) c.View(20, 10, 299, 163);
    const int32_t dx = inset ? 20 : 0, dy = inset ? 10 : 0;
    // Read after View, since they belong to the viewport just set.
    const int32_t maxX = Viewport.MaxX, maxY = Viewport.MaxY;
    for (const FillCase& fc : FillCases) {
      for (const BlendMode mode : {Mode::Copy, Mode::Alpha, Mode::Quarter}) {
        c.Randomise(bytes);
        const Pixel colour = 0x80FF2010u;
        // Fits the wanted rectangle to the smaller viewport. The inset one is 280 x 154, so its
        // last column is 279: the full-height column at x = 7 then ends at row 153, and the case
        // starting at x = 300 becomes empty.
        int32_t l = fc.wantLeft, t = fc.wantTop, r = std::min(fc.wantRight, maxX),
                b = std::min(fc.wantBottom, maxY);
        // An empty result expects the block unchanged. Otherwise dx and dy turn viewport
        // coordinates into target coordinates, because ExpectFill addresses the target directly.
        std::vector<Pixel> want = l > r || t > b
                                      ? c.Block()
                                      : ExpectFill(c, l + dx, t + dy, r + dx, b + dy, colour, mode);
        FillRect(fc.left, fc.top, fc.right, fc.bottom, colour, mode);
        ASSERT_EQ(c.Block(), want) << "FillRect(" << fc.left << ", " << fc.top << ", " << fc.right
                                   << ", " << fc.bottom << ") mode " << mode << " inset " << inset;
      }
    }
  }
}

TEST_P(RasterAtLevel, OnePixelWideFillsTakeTheColumnRoutine) {
  Canvas c(320, 174);
  // Static because the stubs below must convert to plain function pointers, which rules out
  // captures. They outlive one run of the test, hence the reset for each level.
  static int32_t columnRows;
  static int32_t rowCalls;
  columnRows = -1;
  rowCalls = 0;
  // The table is global, so it is copied back at the end. The checks between are EXPECT, not
  // ASSERT, so a failure still reaches the restore.
  const RasterRoutineTables saved = RasterRoutines;
  for (BlendMode m = 0; m < Mode::Count; ++m) {
    RasterRoutines.FillColumn[m] = [](Pixel*, Pixel, int32_t rows, int32_t) { columnRows = rows; };
    RasterRoutines.FillRows[m] = [](Pixel*, Pixel, int32_t, int32_t, int32_t) { ++rowCalls; };
  }
  // Left equals right, so the column stub should receive rows 0 to 173, a count of 174. The second
  // fill is one pixel wider and should reach the row stub in a single call for the whole
  // rectangle.
  FillRect(7, 0, 7, 173, 0xFFFFFFFFu, Mode::Add);
  EXPECT_EQ(columnRows, 174);
  EXPECT_EQ(rowCalls, 0);
  FillRect(7, 0, 8, 173, 0xFFFFFFFFu, Mode::Add);
  EXPECT_EQ(rowCalls, 1);
  RasterRoutines = saved;
}

TEST_P(RasterAtLevel, FillRectAppliesEachModeToEveryPixel) {
  // Mode 0, -1, 10 and 12 fill as Copy; every row length 1..12 covers the 4-pixel and
  // 2-pixel steps and their tails.
  Bytes bytes(11);
  Canvas c(40, 6);
  for (BlendMode mode = -1; mode <= 12; ++mode)
    for (int32_t w = 1; w <= 12; ++w) {
      c.Randomise(bytes);
      const Pixel colour = bytes.Pixel32();
      // The rectangle starts at column 3 and covers rows 1 to 4 of 6, so there are untouched
      // pixels on all four sides to reveal a step that writes too far.
      std::vector<Pixel> want = ExpectFill(c, 3, 1, 3 + w - 1, 4, colour, mode);
      FillRect(3, 1, 3 + w - 1, 4, colour, mode);
      ASSERT_EQ(c.Block(), want) << "mode " << mode << " width " << w;
    }
  c.Paint(0);
  // White over zero at a quarter: (255 + 0 + 1) >> 1 = 128, then (128 + 0 + 1) >> 1 = 64, or 0x40.
  // Six pixels take one 4-pixel step and one 2-pixel step, and the seventh must stay zero.
  FillRect(0, 0, 5, 0, 0xFFFFFFFFu, Mode::Quarter);
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(c.At(x, 0), 0x40404040u);
  EXPECT_EQ(c.At(6, 0), 0u);
  c.Paint(0xFF0000FFu);
  // Source alpha is 128. The red byte gives (255 * 128) >> 8 = 127, and the alpha byte is blended
  // like the others: (255 * 256 + (128 - 255) * 128) >> 8 = 191, or 0xBF.
  FillRect(0, 0, 39, 5, 0x80FF0000u, Mode::Alpha);
  EXPECT_EQ(c.At(17, 3), 0xBF7F007Fu);
  EXPECT_EQ(c.At(39, 5), 0xBF7F007Fu);
}

TEST_P(RasterAtLevel, FillRectDrawsIntoTheSelectedSurface) {
  const ViewportRecord saved = Viewport;
  // Creating the surface also makes it the render target, which is why the viewport record was
  // saved first. The -1 asks for no save slot.
  ASSERT_NE(CreateSurface(3, 16, 8, -1), nullptr);
  SetViewport(2, 1, 9, 6, 0, BottomUp);
  FillRect(-5, -5, 100, 100, 0xFF123456u, Mode::Copy);
  Pixel* block = SurfaceTable[3].PixelBase;
  int32_t filled = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x <= 9 && y >= 1 && y <= 6;
      // Counts matches over the whole block, so a pixel drawn outside the viewport pushes the
      // total past 48. The block is bottom-up, so picture row y is memory row 7 - y.
      filled += block[(7 - y) * 16 + x] == 0xFF123456u;
      if (inside) {
        EXPECT_EQ(block[(7 - y) * 16 + x], 0xFF123456u) << x << "," << y;
      }
    }
  EXPECT_EQ(filled, 8 * 6);
  // Must follow the last read through block. The freed surface was the current target, so the
  // saved record is put back afterwards.
  EXPECT_EQ(FreeSurface(3), 1);
  Viewport = saved;
}

// A source block of sw x sh pixels whose pixel (x, y) is distinct, with rowLength pitch.
std::vector<Pixel> SourceBlock(int32_t pitch, int32_t rows, Bytes& bytes) {
  std::vector<Pixel> s(size_t(pitch) * size_t(rows));
  bytes.Fill(s.data(), s.size());
  return s;
}

struct BlitCase {
  // The rectangle is inclusive and unclipped. A rowLength of -1 means the source rows are exactly
  // as wide as the rectangle; other values give the source pitch in pixels.
  int32_t left, top, right, bottom, rowLength;
  int32_t wantLeft, wantTop, wantRight, wantBottom;  // viewport; empty when l > r
  int32_t sourceX, sourceY;                          // first visible source pixel
};
// The source start is the distance clipped off the left and top. With left -5, top -4 and pitch
// 100, the first visible source pixel is index 4 * 100 + 5 = 405.
const BlitCase BlitCases[] = {
    {-3, -2, 6, 7, -1, 0, 0, 6, 7, 3, 2},         // 10 x 10 block, 7 x 8 visible
    {-12, 0, -3, 9, -1, 1, 0, 0, 0, 0, 0},        // wholly left
    {320, 0, 329, 9, -1, 1, 0, 0, 0, 0, 0},       // wholly right of MaxX
    {0, -10, 9, -1, -1, 1, 0, 0, 0, 0, 0},        // wholly above
    {0, 174, 9, 183, -1, 1, 0, 0, 0, 0, 0},       // wholly below
    {5, 5, 4, 10, -1, 1, 0, 0, 0, 0, 0},          // reversed corners
    {10, 20, 29, 29, 100, 10, 20, 29, 29, 0, 0},  // 20 wide, source pitch 100
    {-5, -4, 14, 5, 100, 0, 0, 14, 5, 5, 4},      // pitch 100, clipped on two sides
    {315, 170, 324, 179, -1, 315, 170, 319, 173, 0, 0},
    {2, 3, 6, 3, -1, 2, 3, 6, 3, 0, 0},  // 5 pixels: a step and a tail
};

TEST_P(RasterAtLevel, BlitPixelsClipsByMovingTheSourceStartOnce) {
  Bytes bytes(21);
  Canvas c(320, 174);
  for (const BlitCase& bc : BlitCases)
    for (const BlendMode mode : {Mode::Copy, Mode::Alpha, Mode::Mul, Mode::Lighten}) {
      c.Randomise(bytes);
      const int32_t w = bc.right - bc.left + 1, h = bc.bottom - bc.top + 1;
      // Reversed corners make w zero, so the pitch and row count are raised to at least 1 and the
      // source is still a real, non-null block. Nothing drawn is then due to the corners, not to a
      // missing source.
      const int32_t pitch = bc.rowLength == -1 ? std::max(w, 1) : bc.rowLength;
      std::vector<Pixel> src = SourceBlock(pitch, std::max(h, 1), bytes);
      std::vector<Pixel> want(c.Block());
      for (int32_t y = bc.wantTop; y <= bc.wantBottom && bc.wantLeft <= bc.wantRight; ++y)
        for (int32_t x = bc.wantLeft; x <= bc.wantRight; ++x) {
          Pixel& p = c.At(x, y);
          // The clipped distance enters the index once. In the first case, viewport pixel (0, 0)
          // reads source index 2 * 10 + 3 = 23; moving the start twice would read a different
          // pixel.
          const Pixel s = src[size_t(bc.sourceY + y - bc.wantTop) * pitch +
                              size_t(bc.sourceX + x - bc.wantLeft)];
          want[size_t(&p - c.Pixels()) + Canvas::Guard] = BlendPixel(mode, p, s);
        }
      BlitPixels(bc.left, bc.top, bc.right, bc.bottom, src.data(), mode, bc.rowLength);
      ASSERT_EQ(c.Block(), want) << "BlitPixels(" << bc.left << ", " << bc.top << ", " << bc.right
                                 << ", " << bc.bottom << ", rowLength " << bc.rowLength << ") mode "
                                 << mode;
    }
}

TEST_P(RasterAtLevel, BlitPixelsModesAndLayouts) {
  Bytes bytes(5);
  // The source is top row first in both layouts, so the destination rows run backwards through
  // memory in the bottom-up one. At hides this by mapping y to the right row.
  for (const int32_t bottomUp : {1, 0}) {
    Canvas c(24, 9, bottomUp);
    c.View(1, 1, 22, 7);
    for (BlendMode mode = -2; mode <= 15; ++mode)
      for (int32_t w = 1; w <= 9; ++w) {
        c.Randomise(bytes);
        std::vector<Pixel> src = SourceBlock(w, 4, bytes);
        std::vector<Pixel> want(c.Block());
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < w; ++x) {
            // The first 1 is the viewport's origin in the target, the second number the blit's
            // corner within the viewport.
            Pixel& p = c.At(1 + 2 + x, 1 + 1 + y);
            want[size_t(&p - c.Pixels()) + Canvas::Guard] =
                BlendPixel(mode, p, src[size_t(y) * w + x]);
          }
        BlitPixels(2, 1, 2 + w - 1, 4, src.data(), mode, -1);
        ASSERT_EQ(c.Block(), want) << "mode " << mode << " width " << w << " bottomUp " << bottomUp;
      }
  }
  // Alpha 0 leaves the destination; alpha 255 gives (d + 255 * s) >> 8 per byte.
  Canvas c(8, 2);
  c.Paint(0x80402010u);
  const Pixel clear[4] = {0x00FFFFFFu, 0x00000000u, 0x00123456u, 0x00FF00FFu};
  // With a = 0 the rule reduces to (d * 256) >> 8 = d, whatever colour the source holds.
  BlitPixels(0, 0, 3, 0, clear, Mode::Alpha, -1);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 0), 0x80402010u);
  // Opaque alpha is not an exact copy: a source byte of 0xFF over 0 gives (255 * 255) >> 8 = 254,
  // and 0x10 gives 4080 >> 8 = 15.
  const Pixel opaque[2] = {0xFF102030u, 0xFFFFFFFFu};
  c.Paint(0);
  BlitPixels(0, 1, 1, 1, opaque, Mode::Alpha, -1);
  EXPECT_EQ(c.At(0, 1), 0xFE0F1F2Fu);
  EXPECT_EQ(c.At(1, 1), 0xFEFEFEFEu);
  // A null source draws nothing.
  const std::vector<Pixel> before(c.Block());
  // The rectangle lies inside the target, so it is the null source, not clipping, that must stop
  // the drawing.
  BlitPixels(0, 0, 3, 1, nullptr, Mode::Copy, -1);
  EXPECT_EQ(c.Block(), before);
}

TEST_P(RasterAtLevel, SpansChangeExactlyTheirRun) {
  Bytes bytes(3);
  std::vector<Pixel> row(128 + 8);
  // Rounds up to a 16-byte boundary, moving at most 3 pixels. The four offsets then start the run
  // at each pixel position within 16 bytes. The furthest run ends by index 107 of 136, leaving
  // pixels on both sides to check.
  Pixel* aligned =
      reinterpret_cast<Pixel*>((reinterpret_cast<uintptr_t>(row.data()) + 15) & ~uintptr_t(15));
  for (BlendMode mode = -1; mode <= 10; ++mode)
    for (const uint32_t count : {0u, 1u, 27u, 28u, 29u, 31u, 32u, 45u, 100u})
      for (uint32_t offset = 0; offset < 4; ++offset) {
        bytes.Fill(row.data(), row.size());
        const Pixel colour = bytes.Pixel32();
        std::vector<Pixel> want(row);
        Pixel* first = aligned + 1 + offset;
        for (uint32_t i = 0; i < count; ++i)
          want[size_t(first - row.data()) + i] = BlendPixel(mode, first[i], colour);
        DrawSpan(first, colour, count, mode);
        ASSERT_EQ(row, want) << "mode " << mode << " count " << count << " offset " << offset;
      }
}

TEST_P(RasterAtLevel, SpanEdgeCases) {
  Canvas c(320, 4);
  c.Paint(0x11111111u);
  // A span takes a raw pixel address and a count, so the caller picks the row through RowTable.
  // Starting at 16, 288 pixels end at column 303.
  DrawSpan(RowTable[2] + 16, 0xFFA0B400u, 288, 1);
  for (int32_t x = 0; x < 320; ++x)
    ASSERT_EQ(c.At(x, 2), x >= 16 && x <= 303 ? 0xFFA0B400u : 0x11111111u) << x;
  // Calls the span routines directly, not through DrawSpan. The values sit where rounding or
  // clamping shows: Sub stops at 0 (0x10 - 0x20), Add at 0xFF (0x80 + 0x90), Half rounds 0.5 up to
  // 1, and ThreeQuarters gives (128 + 255 + 1) >> 1 = 0xC0.
  struct Case {
    void (*routine)(Pixel*, Pixel, uint32_t);
    Pixel colour, before, after;
  } cases[] = {
      {SpanAlpha, 0x00FFFFFFu, 0x12345678u, 0x12345678u},
      {SpanAlpha, 0xFF102030u, 0x00000000u, 0xFE0F1F2Fu},
      {SpanMul, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},
      {SpanSub, 0x20202020u, 0x10305070u, 0x00103050u},
      {SpanAdd, 0x90909090u, 0x80808080u, 0xFFFFFFFFu},
      {SpanHalf, 0x01010101u, 0x00000000u, 0x01010101u},
      {SpanThreeQuarters, 0xFFFFFFFFu, 0x00000000u, 0xC0C0C0C0u},
      {SpanQuarter, 0xFFFFFFFFu, 0x00000000u, 0x40404040u},
      {SpanLighten, 0x87654321u, 0x12345678u, 0x87655678u},
      {SpanCopy, 0x87654321u, 0x12345678u, 0x87654321u},
  };
  for (const Case& k : cases) {
    c.Paint(k.before);
    // 37 pixels from column 3 end at column 39, so columns 2 and 40 are the neighbours that must
    // keep their value. The odd length leaves one pixel after the steps of four.
    k.routine(RowTable[1] + 3, k.colour, 37);
    EXPECT_EQ(c.At(2, 1), k.before);
    EXPECT_EQ(c.At(3, 1), k.after) << std::hex << k.colour;
    EXPECT_EQ(c.At(39, 1), k.after) << std::hex << k.colour;
    EXPECT_EQ(c.At(40, 1), k.before);
  }
}

TEST_P(RasterAtLevel, ClearsFillThroughTheCopyRoutine) {
  Canvas c(6, 3);
  const Pixel savedBackground = BackgroundColour;
  BackgroundColour = 0xFF00FF00u;
  c.Paint(0);
  ClearViewport();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(c.At(x, y), 0xFF00FF00u);
  c.Paint(0);
  // Narrower than the target, unlike the first clear, so filling one continuous run across rows
  // would spill into columns 0 and 5.
  c.View(1, 1, 4, 1);
  ClearViewport();
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(c.At(x, y), y == 1 && x >= 1 && x <= 4 ? 0xFF00FF00u : 0u) << x << "," << y;
  // The loops above look at target pixels alone; this covers the memory on both sides of the block
  // for both clears.
  EXPECT_TRUE(c.GuardsIntact());
  BackgroundColour = savedBackground;
}

// The list is fixed, so the test names are the same on every machine and levels the CPU lacks show
// up as skipped.
INSTANTIATE_TEST_SUITE_P(Levels, RasterAtLevel,
                         ::testing::Values(SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2),
                         LevelName);

}  // namespace
