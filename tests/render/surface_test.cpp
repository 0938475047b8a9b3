#include <gtest/gtest.h>

#include <vector>

#include "base/runtime_error.h"
#include "render/surface.h"

namespace {

// The frame buffer is a plain bottom-up block here; slot 0 records it as the application
// does before it draws elsewhere.
class SurfaceTest : public ::testing::Test {
 protected:
  std::vector<Pixel> frame;
  void SetUp() override {
    SetScreenSize(320, 174);
    frame.assign(320 * 174, 0xFF000000u);
    FrameBufferPixels = frame.data();
    FrameBufferPixelCount = 320 * 174;
    FrameBufferWidth = 320;
    FrameBufferHeight = 174;
    Viewport.PixelBase = frame.data();
    Viewport.ScaleFactor = 1.0f;
    SetViewport(-1, 0, 0, 0, 0, 1);
  }
  void TearDown() override {
    SelectSurface(0);
    for (SurfaceSlot s = 1; s < SurfaceSlotCount; ++s) FreeSurface(s);
    FreeSurface(0);
    FrameBufferPixels = nullptr;
    FrameBufferPixelCount = 0;
    FrameBufferWidth = FrameBufferHeight = 0;
    Viewport.PixelBase = nullptr;
  }
};

TEST_F(SurfaceTest, CreateMakesTheSurfaceCurrentAndOccupiesTheSlot) {
  Pixel* block = CreateSurface(1, 6, 3, -1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(Viewport.PixelBase, block);
  EXPECT_EQ(Viewport.TargetWidth, 6);  // not rounded to 8
  EXPECT_EQ(Viewport.PixelCount, 18);
  EXPECT_EQ(Viewport.Stride, -24);
  EXPECT_EQ(RowTable[0], block + 12);
  EXPECT_EQ(RowTable[2], block);
  EXPECT_EQ(Viewport.IsScreen, 0);
  EXPECT_EQ(SurfaceTable[1].TargetWidth, 6);
  EXPECT_EQ(SurfaceTable[1].PixelBase, block);

  // A full-width viewport on it is cleared as one run of 18 pixels.
  BackgroundColour = 0xFF0000FFu;
  ClearViewport();
  for (int i = 0; i < 18; ++i) EXPECT_EQ(block[i], 0xFF0000FFu);
  BackgroundColour = 0xFF000000u;
}

TEST_F(SurfaceTest, SavedFrameBufferIsNeverFreed) {
  EXPECT_EQ(SaveSurface(0), frame.data());
  EXPECT_EQ(FreeSurface(0), 1);
  EXPECT_EQ(FreeSurface(0), 0);
  // The frame buffer is still the target and still ours to use (ASan would object).
  EXPECT_EQ(Viewport.PixelBase, frame.data());
  frame[0] = 1;
}

TEST_F(SurfaceTest, ApplicationRoundTrip) {
  SaveSurface(0);
  for (int pass = 0; pass < 3; ++pass) {
    Pixel* block = CreateSurface(1, 640, 348, -1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Viewport.TargetWidth, 640);
    EXPECT_EQ(SelectSurface(0), 1);
    EXPECT_EQ(Viewport.PixelBase, frame.data());
    EXPECT_EQ(Viewport.IsScreen, 1);
    EXPECT_EQ(RowTable[0], frame.data() + 173 * 320);
    EXPECT_EQ(FreeSurface(1), 1);
    EXPECT_EQ(FreeSurface(1), 0);
  }
}

TEST_F(SurfaceTest, SaveSlotAndEmptySlots) {
  Pixel* block = CreateSurface(1, 640, 348, 0);  // saves the frame buffer into slot 0 first
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(SurfaceTable[0].PixelBase, frame.data());
  const ViewportRecord before = Viewport;
  EXPECT_EQ(SelectSurface(5), 0);
  EXPECT_EQ(Viewport.PixelBase, before.PixelBase);
  EXPECT_EQ(Viewport.TargetWidth, before.TargetWidth);
  EXPECT_EQ(FreeSurface(5), 0);
}

TEST_F(SurfaceTest, RecreatingAnOccupiedSlotReleasesTheOldBlock) {
  // Repeated re-creation of the current slot must not grow the heap: each call frees the
  // previous block (LeakSanitizer and ASan see a lost or doubly freed block).
  for (int i = 0; i < 50; ++i) ASSERT_NE(CreateSurface(1, 256, 256, -1), nullptr);
  EXPECT_EQ(FreeSurface(1), 1);
  EXPECT_TRUE(ViewportEmpty());  // the freed block was the target: nothing left to draw into
  BackgroundColour = 3;
  ClearViewport();  // must not touch the released block
  BackgroundColour = 0xFF000000u;
}

TEST_F(SurfaceTest, SavingTheCurrentSurfaceKeepsItsBlock) {
  Pixel* block = CreateSurface(1, 16, 16, -1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(SaveSurface(1), block);  // the block is in use: the slot keeps it
  BackgroundColour = 9;
  ClearViewport();
  EXPECT_EQ(block[0], 9u);
  SaveSurface(2);  // two slots record the same block
  EXPECT_EQ(FreeSurface(1), 1);
  EXPECT_EQ(Viewport.PixelBase, block);  // slot 2 still holds it
  EXPECT_EQ(FreeSurface(2), 1);
  EXPECT_TRUE(ViewportEmpty());
  BackgroundColour = 0xFF000000u;
}

TEST_F(SurfaceTest, RefusedSizesChangeNothing) {
  SaveSurface(0);
  struct Case {
    int32_t w, h;
  };
  for (Case c : {Case{0, 10}, Case{10, 0}, Case{-4, 4}, Case{1, RowTableSize + 1},
                 Case{65536, 16384}, Case{46341, 23171}}) {
    EXPECT_EQ(CreateSurface(1, c.w, c.h, -1), nullptr) << c.w << " x " << c.h;
    EXPECT_EQ(Viewport.PixelBase, frame.data());
    EXPECT_EQ(SurfaceTable[1].TargetWidth, 0);
  }
  // The largest height the row table holds is accepted.
  EXPECT_NE(CreateSurface(1, 1, RowTableSize, -1), nullptr);
}

TEST_F(SurfaceTest, SlotNumbersOutsideTheTableAreRefused) {
  SaveSurface(0);
  const ViewportRecord before = Viewport;
  for (SurfaceSlot slot : {-1, SurfaceSlotCount, SurfaceSlotCount + 1, 1000, INT32_MIN}) {
    EXPECT_EQ(SaveSurface(slot), nullptr) << slot;
    EXPECT_EQ(SelectSurface(slot), 0) << slot;
    EXPECT_EQ(FreeSurface(slot), 0) << slot;
    EXPECT_EQ(CreateSurface(slot, 8, 8, -1), nullptr) << slot;
    // A valid slot with a save slot outside the table changes nothing either.
    EXPECT_EQ(CreateSurface(1, 8, 8, slot == -1 ? -2 : slot), nullptr) << slot;
    EXPECT_EQ(SurfaceTable[1].TargetWidth, 0) << slot;
    EXPECT_EQ(Viewport.PixelBase, before.PixelBase) << slot;
    EXPECT_EQ(Viewport.TargetWidth, before.TargetWidth) << slot;
  }
}

}  // namespace
