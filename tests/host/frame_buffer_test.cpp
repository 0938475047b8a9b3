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

}  // namespace
