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

  // Too wide for the scale: the window takes the largest scale that fits the limits (on a
  // desktop wide enough that they, not the screen, are what holds it).
  CompatSetDesktopSize(30000, 2000);
  WindowScale = 4;
  EXPECT_EQ(SetScreenSize(12000, 30), 1);
  CompatSetDesktopSize(0, 0);
  EXPECT_EQ(AppliedWindowScale.load(), 2);
  ASSERT_TRUE(GetClientRect(MainWindow, &r));
  EXPECT_EQ(r.right, 24000);
  EXPECT_EQ(r.bottom, 60);
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(23999, 59));
  EXPECT_EQ(InputState.MouseState.MouseX.load(), 11999);
  EXPECT_EQ(InputState.MouseState.MouseY.load(), 29);
}

// A run-time size on a small screen: the window at the scale that fits, centred.
TEST_F(WindowScaleTest, ARunTimeSizeFitsTheScreen) {
  CompatSetDesktopSize(800, 600);
  Open(4);
  EXPECT_EQ(AppliedWindowScale.load(), 4);  // 160 x 96 fits at 4
  EXPECT_EQ(SetScreenSize(320, 240), 1);
  EXPECT_EQ(AppliedWindowScale.load(), 2);
  RECT r;
  ASSERT_TRUE(GetWindowRect(MainWindow, &r));
  CompatSetDesktopSize(0, 0);
  EXPECT_EQ(r.left, 80);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  SendMessageW(MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(639, 479));
  EXPECT_EQ(InputState.MouseState.MouseX.load(), 319);
  EXPECT_EQ(InputState.MouseState.MouseY.load(), 239);
}

TEST(PlaceWindowIn, LowersTheScaleToWhatTheAreaHoldsAndCentres) {
  struct Case {
    int32_t setting, width, height;
    bool scaled;
    RECT area;
    WindowPlacement place;
  };
  const Case cases[] = {
      {4, 320, 240, true, {0, 0, 800, 600}, {2, 80, 60, 640, 480}},
      {4, 320, 240, true, {0, 0, 1280, 1024}, {4, 0, 32, 1280, 960}},
      {4, 320, 240, true, {0, 0, 1279, 1024}, {3, 159, 152, 960, 720}},
      {4, 320, 240, true, {0, 0, 1280, 959}, {3, 160, 119, 960, 720}},
      // A task bar above: the area starts lower, and the window is centred in what is left.
      {4, 320, 240, true, {0, 40, 800, 600}, {2, 80, 80, 640, 480}},
      {4, 320, 240, true, {100, 0, 900, 600}, {2, 180, 60, 640, 480}},
      // Never below 1: a frame buffer larger than the area stays as it is, centred.
      {3, 1000, 700, true, {0, 0, 800, 600}, {1, -100, -50, 1000, 700}},
      {1, 320, 240, true, {0, 0, 800, 600}, {1, 240, 180, 320, 240}},
      // Not Normal mode: scale 1 whatever the setting.
      {4, 320, 240, false, {0, 0, 800, 600}, {1, 240, 180, 320, 240}},
      // The screen limits still hold on a huge area; an empty area lowers nothing.
      {1000,
       320,
       174,
       true,
       {0, 0, 1 << 20, 1 << 20},
       {69, (1 << 19) - 11040, (1 << 19) - 6003, 22080, 12006}},
      {2, 320, 240, true, {0, 0, 0, 0}, {2, -320, -240, 640, 480}},
  };
  const int32_t saved = WindowScale;
  for (const Case& c : cases) {
    WindowScale = c.setting;
    const WindowPlacement p = PlaceWindowIn(c.width, c.height, c.scaled, c.area);
    const std::string label = std::to_string(c.setting) + " for " + std::to_string(c.width) +
                              " x " + std::to_string(c.height) + " in " +
                              std::to_string(c.area.right - c.area.left) + " x " +
                              std::to_string(c.area.bottom - c.area.top);
    EXPECT_EQ(p.scale, c.place.scale) << label;
    EXPECT_EQ(p.x, c.place.x) << label;
    EXPECT_EQ(p.y, c.place.y) << label;
    EXPECT_EQ(p.width, c.place.width) << label;
    EXPECT_EQ(p.height, c.place.height) << label;
  }
  WindowScale = saved;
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
