// The screensaver example (examples/saver) on an X server of its own, in the three modes it
// runs in with the framework's screensaver defaults and no code of its own for them: "/s"
// on the whole desktop with the cursor hidden, ended by a key or by a move of the mouse;
// "/p <window>" animated inside another program's window, ending when that window goes;
// "/c" with a client area of exactly its configuration size. Skipped without Xvfb or
// xdotool.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/xvfb_program.h"
// After Xlib, which the support header includes last (its macros clash with the test
// framework's names).
#include <X11/extensions/Xfixes.h>

namespace {

using xvfb::Clock;

constexpr int ConfigWidth = 240, ConfigHeight = 120;  // examples/saver/saver.cpp
constexpr uint32_t ConfigFrame = 0x80C0FF;            // its settings screen's frame

class Saver : public xvfb::XvfbProgram {
 protected:
  Saver() : XvfbProgram(210) {}
  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {PLENWICK_SAVER_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    StartProgram(argv, [] { unsetenv("DBUS_SESSION_BUS_ADDRESS"); });
  }
  // A window's pixels as 0xRRGGBB, rows from the top; empty when it cannot be read, or
  // when the window is smaller than width x height.
  std::vector<uint32_t> Grab(unsigned long window, int width, int height) {
    std::vector<uint32_t> pixels;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_, window, &attributes) || attributes.width < width ||
        attributes.height < height)
      return pixels;
    XImage* image =
        XGetImage(x_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }
  // True once two grabs of the window, a moment apart, differ and neither is one colour
  // (the program draws, and what it draws moves).
  bool Animates(unsigned long window, int width, int height) {
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    std::vector<uint32_t> before = Grab(window, width, height);
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::vector<uint32_t> now = Grab(window, width, height);
      auto plain = [](const std::vector<uint32_t>& p) {
        return p.empty() || std::count(p.begin(), p.end(), p[0]) == std::ptrdiff_t(p.size());
      };
      if (!plain(before) && !plain(now) && now != before) return true;
      before = now;
    }
    return false;
  }
  bool Running() { return waitpid(program_, nullptr, WNOHANG) == 0; }
};

// The screensaver as a key ends it: the whole desktop, the cursor hidden over it, frames
// moving, and a key (nothing else touched) ends it with exit code 0.
TEST_F(Saver, CoversTheDesktopHidesTheCursorAndEndsOnAKey) {
  Start({"/s"});
  const unsigned long id = WindowNamed("Saver");
  ASSERT_NE(id, 0u);
  Place place;
  ASSERT_TRUE(PlaceOf(id, &place));
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, 1280);
  EXPECT_EQ(place.height, 1024);
  EXPECT_TRUE(Animates(id, 1280, 1024)) << "the screensaver's frames do not move";

  // The pointer is where the server put it, inside the window: its cursor shows nothing.
  int event = 0, error = 0;
  ASSERT_TRUE(XFixesQueryExtension(x_, &event, &error)) << "the server cannot show its cursor";
  XFixesCursorImage* cursor = XFixesGetCursorImage(x_);
  ASSERT_NE(cursor, nullptr);
  int shown = 0;
  for (int i = 0; i < int(cursor->width) * int(cursor->height); ++i)
    shown += (cursor->pixels[i] >> 24 & 0xFF) != 0;
  XFree(cursor);
  EXPECT_EQ(shown, 0) << "the cursor shows over the screensaver";
  ASSERT_TRUE(Running());
  Tool("key --window " + std::to_string(id) + " space");
  EXPECT_EQ(Finish(), 0);
}

// A move of a pixel or two is no reason to end; one of more than a few pixels is.
TEST_F(Saver, EndsWhenTheMouseMovesMoreThanAFewPixels) {
  Start({"/s"});
  const unsigned long id = WindowNamed("Saver");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Animates(id, 1280, 1024));
  // The pointer starts in the middle of the screen, where the program first sees it.
  Tool("mousemove 641 512");
  Tool("mousemove 642 513");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(Running()) << "a move of 3 pixels ended the screensaver";
  Tool("mousemove 700 560");
  EXPECT_EQ(Finish(), 0);
}

// The preview: the program's own frames, moving, in a child the size of the host window's
// client area; the host's window goes and the program ends cleanly.
TEST_F(Saver, AnimatesInsideTheHostWindowUntilItGoes) {
  const ::Window host = MakeHostWindow();
  Start({"/p", std::to_string(host)});
  ::Window child = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (child == 0 && Clock::now() < deadline) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x_, host, &root, &parent, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(child, 0u) << "no window inside the host's";
  Place place;
  ASSERT_TRUE(PlaceOf(child, &place));
  EXPECT_EQ(place.width, 200);
  EXPECT_EQ(place.height, 150);
  EXPECT_TRUE(Animates(host, 200, 150)) << "the preview does not move";
  ASSERT_TRUE(Running());
  XDestroyWindow(x_, host);
  XSync(x_, False);
  EXPECT_EQ(Finish(), 0);
}

// The settings window's client area is exactly the configuration size, and shows the frame
// buffer whole: the frame drawn round its edge is there at all four corners.
TEST_F(Saver, ShowsItsSettingsInAClientAreaOfTheConfigurationSize) {
  Start({"/c"});
  const unsigned long id = WindowNamed("Saver");
  ASSERT_NE(id, 0u);
  Place place;
  ASSERT_TRUE(PlaceOf(id, &place));
  EXPECT_EQ(place.width, ConfigWidth);
  EXPECT_EQ(place.height, ConfigHeight);
  std::vector<uint32_t> shown;
  const int w = std::min(place.width, ConfigWidth), h = std::min(place.height, ConfigHeight);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    shown = Grab(id, w, h);
  } while ((shown.empty() || shown[0] != ConfigFrame) && Clock::now() < deadline);
  ASSERT_EQ(shown.size(), size_t(w) * size_t(h));
  EXPECT_EQ(shown[0], ConfigFrame);
  EXPECT_EQ(shown[size_t(w) - 1], ConfigFrame);
  EXPECT_EQ(shown[size_t(h - 1) * size_t(w)], ConfigFrame);
  EXPECT_EQ(shown.back(), ConfigFrame);
  Tool("mousemove --window " + std::to_string(id) + " 10 10 windowfocus --sync " +
       std::to_string(id));
  Tool("key --window " + std::to_string(id) + " Escape");
  EXPECT_EQ(Finish(), 0);
}

}  // namespace
