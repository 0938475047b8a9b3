#include "host_fixture.h"

#include "render/surface.h"

namespace {

constexpr int W = 320, H = 174;

class FrameBufferTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    SetScreenSize(W, H);
    CreateMainWindow(W, H);
    WindowDC = GetDC(MainWindow);
    Viewport.Left = -1;
    ASSERT_EQ(SetUpFrameBuffer(), 1);
  }
  void TearDown() override {
    ReleaseFrameBuffer();
    Viewport.PixelBase = nullptr;
    HostTest::TearDown();
    WindowDC = nullptr;
  }
  // Picture pixel (x, y) of the bottom-up frame buffer.
  static Pixel& At(int x, int y) { return FrameBuffer.Pixels[(H - 1 - y) * W + x]; }
  static void Fill() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) At(x, y) = 0xFF000000u | uint32_t(y << 9 | x);
  }
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> pixels(W * H);
    EXPECT_TRUE(CompatReadWindowPixels(MainWindow, pixels.data(), W, H));
    return pixels;
  }
};

TEST_F(FrameBufferTest, SetUpRecordsTheDibAndClearsIt) {
  EXPECT_NE(FrameBuffer.MemoryDC.load(), nullptr);
  EXPECT_EQ(FrameBufferPixels, FrameBuffer.Pixels);
  EXPECT_EQ(FrameBufferPixelCount, W * H);
  EXPECT_EQ(Viewport.PixelBase, FrameBuffer.Pixels);
  EXPECT_EQ(RowTable[0], FrameBuffer.Pixels + (H - 1) * W);  // row 0 is the last in memory
  EXPECT_EQ(At(0, 0), BackgroundColour);
  EXPECT_EQ(At(W - 1, H - 1), BackgroundColour);
  ReleaseFrameBuffer();
  EXPECT_EQ(FrameBuffer.MemoryDC.load(), nullptr);
  EXPECT_EQ(FrameBuffer.Pixels, nullptr);
  EXPECT_EQ(FrameBufferPixels, nullptr);
}

TEST_F(FrameBufferTest, PresentCopiesExactlyTheViewport) {
  Fill();
  SetViewport(50, 40, 10, 20, 0, 1);
  Present();
  const std::vector<uint32_t> shown = Shown();
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= 10 && x <= 50 && y >= 20 && y <= 40;
      ASSERT_EQ(shown[y * W + x], inside ? At(x, y) : 0u) << x << "," << y;
    }
  }
}

TEST_F(FrameBufferTest, FullRedrawCopiesTheWholeScreenOnce) {
  Fill();
  SetViewport(0, 0, 3, 3, 0, 1);
  FullRedraw = 1;
  Present();
  EXPECT_EQ(FullRedraw, 0);
  const std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(shown[(H - 1) * W + W - 1], At(W - 1, H - 1));
}

TEST_F(FrameBufferTest, PresentCopiesNothingWhileASurfaceIsTheTarget) {
  Fill();
  SaveSurface(0);
  CreateSurface(1, 640, 348, -1);
  FullRedraw = 1;
  Present();
  EXPECT_EQ(FullRedraw, 1);  // left set for when the screen is the target again
  FullRedraw = 0;
  Present();
  for (uint32_t p : Shown()) ASSERT_EQ(p, 0u);
  SelectSurface(0);
  FreeSurface(1);
}

TEST_F(FrameBufferTest, APaintShowsTheWholeFrameBuffer) {
  Fill();
  ShowWindow(MainWindow, SW_SHOW);
  Pump();
  const std::vector<uint32_t> shown = Shown();
  EXPECT_EQ(shown[0], At(0, 0));
  EXPECT_EQ(shown[100 * W + 200], At(200, 100));
  EXPECT_EQ(shown[(H - 1) * W + W - 1], At(W - 1, H - 1));
}

// The roads an application other than the converter takes: the target is always the size
// of the block the viewport points at, whatever the order of the calls.
class FrameBufferTarget : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ResetViewport();
  }
  void TearDown() override {
    SelectSurface(0);
    for (SurfaceSlot s = 0; s < SurfaceSlotCount; ++s) FreeSurface(s);
    ReleaseFrameBuffer();
    ResetViewport();
    if (WindowDC) ReleaseDC(MainWindow, WindowDC);
    WindowDC = nullptr;
    HostTest::TearDown();
    ScreenWidth = 240;
    ScreenHeight = 180;
  }
  static void ResetViewport() {
    Viewport = ViewportRecord{0, 0, -1,      -1,      0,  0,  0,  0,  0,    0,    0,
                              0, 0, nullptr, nullptr, -1, -1, -1, -1, 1.0f, 1.0f, nullptr};
  }
  // The window of the given size with its DC held, as WinMain leaves it.
  void OpenWindow(int width, int height) {
    CreateMainWindow(width, height);
    WindowDC = GetDC(MainWindow);
  }
  // The target is the block's own size, and every row of it is writable.
  static void ExpectTargetIsTheFrameBuffer(int width, int height) {
    EXPECT_EQ(Viewport.PixelBase, FrameBufferPixels);
    EXPECT_EQ(FrameBufferWidth, width);
    EXPECT_EQ(FrameBufferHeight, height);
    EXPECT_EQ(Viewport.TargetWidth, width);
    EXPECT_EQ(Viewport.TargetHeight, height);
    EXPECT_EQ(Viewport.IsScreen, 1);
    ClearViewport();  // AddressSanitizer objects to any row outside the DIB
    for (int32_t y = 0; y <= Viewport.MaxY; ++y) RowTable[y][Viewport.MaxX] = 0xFF010203u;
  }
  std::vector<uint32_t> Shown(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    EXPECT_TRUE(CompatReadWindowPixels(MainWindow, pixels.data(), width, height));
    return pixels;
  }
};

TEST_F(FrameBufferTarget, ConfigModeTakesTheConfigSize) {
  struct Case {
    int32_t width, height;
  } cases[] = {{160, 100}, {240, 240}};
  for (Case c : cases) {
    SetScreenSize(320, 174);  // the application's configuration
    ScreenWidth = c.width;    // WinMain in Config mode
    ScreenHeight = c.height;
    OpenWindow(c.width, c.height);
    ASSERT_EQ(SetUpFrameBuffer(), 1);
    ExpectTargetIsTheFrameBuffer(c.width, c.height);
    BackgroundColour = 0xFF00FF00u;
    ClearViewport();
    Present();
    const std::vector<uint32_t> shown = Shown(c.width, c.height);
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0x00FF00u) << c.width;
    EXPECT_EQ(shown.back() & 0xFFFFFF, 0x00FF00u) << c.width;
    BackgroundColour = 0xFF000000u;
    TearDown();
    SetUp();
  }
}

TEST_F(FrameBufferTarget, SetUpWhileASurfaceIsSelectedTargetsTheFrameBuffer) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  SaveSurface(0);
  ASSERT_NE(CreateSurface(1, 640, 348, -1), nullptr);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  ExpectTargetIsTheFrameBuffer(320, 174);
  EXPECT_EQ(SurfaceTable[1].TargetWidth, 640);  // the surface stays in its slot
  ASSERT_EQ(SelectSurface(1), 1);
  EXPECT_EQ(Viewport.TargetWidth, 640);
}

TEST_F(FrameBufferTarget, AScreenSizeChangeLeavesASurfaceAlone) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  SaveSurface(0);
  Pixel* block = CreateSurface(1, 6, 3, -1);
  ASSERT_NE(block, nullptr);
  SetScreenSize(320, 174);
  SetViewport(-1, 0, 0, 0, 0, BottomUp);
  EXPECT_EQ(Viewport.TargetWidth, 6);
  EXPECT_EQ(Viewport.TargetHeight, 3);
  EXPECT_EQ(Viewport.PixelCount, 18);
  ClearViewport();  // 18 pixels, no more
}

TEST_F(FrameBufferTarget, AScreenSizeChangeRecreatesTheFrameBuffer) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  SaveSurface(0);
  SetScreenSize(640, 348);
  ExpectTargetIsTheFrameBuffer(640, 348);
  EXPECT_EQ(Viewport.ViewWidth, 640);         // the whole old frame buffer: the whole new one
  EXPECT_EQ(SurfaceTable[0].TargetWidth, 0);  // it recorded the released frame buffer
  RECT r;
  ASSERT_TRUE(GetClientRect(MainWindow, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 348);
  BackgroundColour = 0xFF0000FFu;
  ClearViewport();
  Present();
  EXPECT_EQ(Shown(640, 348)[348 * 640 - 1] & 0xFFFFFF, 0x0000FFu);
  BackgroundColour = 0xFF000000u;
  SetScreenSize(100, 50);  // smaller, and a width that rounds up
  ExpectTargetIsTheFrameBuffer(104, 50);
}

// A size no frame buffer can have is refused before anything changes: the frame buffer,
// its window and the target stay as they were, and a later size that can be made is taken.
TEST_F(FrameBufferTarget, ASizeThatCannotBeMadeChangesNothing) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  Pixel* const block = FrameBufferPixels;
  struct Case {
    int32_t width, height;
  } cases[] = {
      {100000, 100000}, {0, 0},         {0, 174},       {320, 0},   {-8, 174},
      {320, -1},        {INT32_MIN, 5}, {INT32_MAX, 1}, {32768, 8}, {32761, 8},
      {8, 32768},       {16384, 16385}, {32760, 32760},
  };
  for (Case c : cases) {
    EXPECT_EQ(SetScreenSize(c.width, c.height), 0) << c.width << " x " << c.height;
    EXPECT_EQ(ScreenWidth.load(), 320) << c.width << " x " << c.height;
    EXPECT_EQ(ScreenHeight.load(), 174) << c.width << " x " << c.height;
    EXPECT_EQ(FrameBufferPixels, block) << c.width << " x " << c.height;
    ExpectTargetIsTheFrameBuffer(320, 174);
    RECT r;
    ASSERT_TRUE(GetClientRect(MainWindow, &r));
    EXPECT_EQ(r.right, 320) << c.width << " x " << c.height;
    EXPECT_EQ(r.bottom, 174) << c.width << " x " << c.height;
  }
  EXPECT_EQ(SetScreenSize(640, 348), 1);
  ExpectTargetIsTheFrameBuffer(640, 348);
  EXPECT_EQ(Viewport.ViewWidth, 640);
}

// A size that may be had, but whose frame buffer the system cannot give: the old frame
// buffer stays the target, its window keeps its size and still shows it.
TEST_F(FrameBufferTarget, AFrameBufferThatCannotBeHadLeavesTheOldOne) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  SaveSurface(2);
  Pixel* const block = FrameBufferPixels;
  CompatFailBitmapCreation(1);
  EXPECT_EQ(SetScreenSize(640, 348), 0);
  CompatFailBitmapCreation(0);
  EXPECT_EQ(ScreenWidth.load(), 320);
  EXPECT_EQ(ScreenHeight.load(), 174);
  EXPECT_EQ(FrameBufferPixels, block);
  EXPECT_EQ(SurfaceTable[2].PixelBase, block);  // the slot still holds it
  ExpectTargetIsTheFrameBuffer(320, 174);
  RECT r;
  ASSERT_TRUE(GetClientRect(MainWindow, &r));
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 174);
  BackgroundColour = 0xFF00FF00u;
  ClearViewport();
  Present();
  EXPECT_EQ(Shown(320, 174)[174 * 320 - 1] & 0xFFFFFF, 0x00FF00u);
  BackgroundColour = 0xFF000000u;
}

TEST_F(FrameBufferTarget, ASecondSetUpClearsTheSlotsOfTheFirst) {
  SetScreenSize(320, 174);
  OpenWindow(320, 174);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  SaveSurface(0);
  SaveSurface(3);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  EXPECT_EQ(SurfaceTable[0].TargetWidth, 0);
  EXPECT_EQ(SurfaceTable[3].TargetWidth, 0);
  EXPECT_EQ(SelectSurface(0), 0);  // nothing left to draw into freed memory
  ExpectTargetIsTheFrameBuffer(320, 174);
  EXPECT_EQ(SaveSurface(0), FrameBufferPixels);  // and saving over the slot frees nothing
  ASSERT_EQ(SelectSurface(0), 1);
  ExpectTargetIsTheFrameBuffer(320, 174);
}

TEST_F(FrameBufferTarget, AProgramThatNeverSetsAScreenSizeGetsTheDefault) {
  OpenWindow(240, 180);
  ASSERT_EQ(SetUpFrameBuffer(), 1);
  ExpectTargetIsTheFrameBuffer(240, 180);
  EXPECT_EQ(Viewport.ViewWidth, 240);
  EXPECT_EQ(Viewport.ViewHeight, 180);
}

}  // namespace
