// The window scale in the in-memory window system: the frame buffer shown N x N, the mouse
// read back in frame buffer pixels, the window following a run-time size change at its
// scale, and the scale held to the screen limits.
#include "host_fixture.h"

namespace {

constexpr int W = 40, H = 24;

class WindowScaleTest : public HostTest {
 protected:
  void TearDown() override {
    ReleaseFrameBuffer();
    Viewport.PixelBase = nullptr;
    if (WindowDC) ReleaseDC(MainWindow, WindowDC);
    WindowDC = nullptr;
    HostTest::TearDown();
    ScreenWidth = 240;
    ScreenHeight = 180;
  }
  // The window at the scale applied to a W x H frame buffer, as WinMain makes it in
  // Normal mode, with the frame buffer set up.
  void Open(int32_t scale) {
    Viewport.Left = -1;
    ASSERT_EQ(SetScreenSize(W, H), 1);
    WindowScale = scale;
    AppliedWindowScale = WindowScaleFor(W, H);
    CreateMainWindow(W * AppliedWindowScale.load(), H * AppliedWindowScale.load());
    WindowDC = GetDC(MainWindow);
    ASSERT_EQ(SetUpFrameBuffer(), 1);
  }
  // Picture pixel (x, y) of the bottom-up frame buffer.
  static Pixel& At(int x, int y) {
    return FrameBuffer.Pixels[(FrameBufferHeight - 1 - y) * FrameBufferWidth + x];
  }
  static void Fill(uint32_t salt) {
    for (int y = 0; y < FrameBufferHeight; ++y)
      for (int x = 0; x < FrameBufferWidth; ++x)
        At(x, y) = (0xFF000000u | uint32_t(y << 8 | x)) ^ salt;
  }
  std::vector<uint32_t> Shown(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    EXPECT_TRUE(CompatReadWindowPixels(MainWindow, pixels.data(), width, height));
    return pixels;
  }
};

TEST_F(WindowScaleTest, PresentShowsEveryPixelAsABlock) {
  Open(3);
  ASSERT_EQ(AppliedWindowScale.load(), 3);
  Fill(0);
  Present();
  std::vector<uint32_t> shown = Shown(3 * W, 3 * H);
  for (int y = 0; y < 3 * H; ++y)
    for (int x = 0; x < 3 * W; ++x)
      ASSERT_EQ(shown[size_t(y) * 3 * W + x], At(x / 3, y / 3)) << x << "," << y;

  // A rectangle, partly outside the frame buffer, reaches exactly its blocks.
  Fill(0x00550000u);
  PresentRect(30, 20, 20, 10);
  shown = Shown(3 * W, 3 * H);
  for (int y = 0; y < 3 * H; ++y)
    for (int x = 0; x < 3 * W; ++x) {
      const bool inside = x >= 90 && y >= 60;
      const uint32_t want = inside ? At(x / 3, y / 3) : At(x / 3, y / 3) ^ 0x00550000u;
      ASSERT_EQ(shown[size_t(y) * 3 * W + x], want) << x << "," << y;
    }
}

TEST_F(WindowScaleTest, TheMouseReadsInFrameBufferPixels) {
  struct Case {
    int32_t scale, windowX, windowY, x, y;
  };
  const Case cases[] = {
      {2, 0, 0, 0, 0},
      {2, 1, 1, 0, 0},
      {2, 2 * 17 + 1, 2 * 9 + 1, 17, 9},
      {2, 2 * 17, 2 * 9, 17, 9},
      {2, 79, 47, 39, 23},
      {2, -1, -2, 65535, 65535},
      {2, -3, -4, 65534, 65534},
      {3, 3 * 5 + 2, 3 * 7 + 1, 5, 7},
      {3, -1, 119, 65535, 39},
      {1, 300, -1, 300, 65535},
  };
  for (const Case& c : cases) {
    WindowScale = c.scale;
    AppliedWindowScale = c.scale;
    HWND w = IsWindow(MainWindow) ? MainWindow : CreateMainWindow();
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(c.windowX, c.windowY));
    EXPECT_EQ(InputState.MouseState.MouseX.load(), c.x) << c.scale << ": " << c.windowX;
    EXPECT_EQ(InputState.MouseState.MouseY.load(), c.y) << c.scale << ": " << c.windowY;
  }
}

TEST_F(WindowScaleTest, ARunTimeSizeFollowsAtTheScale) {
  Open(2);
  EXPECT_EQ(SetScreenSize(64, 30), 1);
  RECT r;
  ASSERT_TRUE(GetClientRect(MainWindow, &r));
  EXPECT_EQ(r.right, 128);
  EXPECT_EQ(r.bottom, 60);
  MINMAXINFO info = {};
  SendMessageW(MainWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 128);
  EXPECT_EQ(info.ptMaxTrackSize.y, 60);
  Fill(0);
  Present();
  const std::vector<uint32_t> shown = Shown(128, 60);
  EXPECT_EQ(shown[0], At(0, 0));
  EXPECT_EQ(shown[59 * 128 + 127], At(63, 29));
  EXPECT_EQ(shown[21 * 128 + 9], At(4, 10));

  // Too wide for the scale: the window takes the largest scale that fits.
  WindowScale = 4;
  EXPECT_EQ(SetScreenSize(12000, 30), 1);
  EXPECT_EQ(AppliedWindowScale.load(), 2);
  ASSERT_TRUE(GetClientRect(MainWindow, &r));
  EXPECT_EQ(r.right, 24000);
  EXPECT_EQ(r.bottom, 60);
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(23999, 59));
  EXPECT_EQ(InputState.MouseState.MouseX.load(), 11999);
  EXPECT_EQ(InputState.MouseState.MouseY.load(), 29);
}

TEST(WindowScaleFor, HeldToTheScreenLimits) {
  struct Case {
    int32_t setting, width, height, scale;
  };
  const Case cases[] = {
      {1, 320, 174, 1},        {0, 320, 174, 1},     {-5, 320, 174, 1}, {3, 320, 174, 3},
      {1000, 320, 174, 69},  // 102 would fit each side; 69 is the largest within 2^28 pixels
      {2, 32760, 8, 1},        {2, 16384, 16384, 1}, {2, 8, 16383, 2},  {2, 8, 16384, 1},
      {INT32_MAX, 8, 8, 2048}, {5, 0, 8, 1},         {5, 8, -1, 1},
  };
  const int32_t saved = WindowScale;
  for (const Case& c : cases) {
    WindowScale = c.setting;
    EXPECT_EQ(WindowScaleFor(c.width, c.height), c.scale)
        << c.setting << " for " << c.width << " x " << c.height;
  }
  WindowScale = saved;
}

}  // namespace
