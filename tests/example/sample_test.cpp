// The example program on an X server of its own (Xvfb), driven with xdotool: keys, moves
// and clicks reach it, the animation runs to the frame it is held at, and what the window
// shows equals the frame buffer the program writes (F12), at both screen sizes. Also its
// configuration screen, the screensaver and the preview. Skipped without Xvfb or xdotool.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/xvfb_program.h"

namespace {

using xvfb::Capture;
using xvfb::Clock;

// A picture as 0xRRGGBB values, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture ReadPpm(const std::string& path) {
  Picture p;
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  file >> magic >> p.width >> p.height >> maximum;
  file.get();
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  if (magic != "P6" || bytes.size() != size_t(p.width) * size_t(p.height) * 3) return {};
  for (size_t i = 0; i < bytes.size(); i += 3)
    p.pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
  return p;
}

constexpr uint32_t Background = 0x203040;
constexpr uint32_t CrossColour = 0xFFFF00;
constexpr uint32_t ButtonHeld = 0x40FF40, ButtonFree = 0x505050;

class Sample : public xvfb::XvfbProgram {
 protected:
  Sample() : XvfbProgram(150) {}
  void SetUp() override {
    XvfbProgram::SetUp();
    frameFile_ = "/tmp/plenwick-sample-" + std::to_string(getpid()) + ".ppm";
  }
  void TearDown() override {
    XvfbProgram::TearDown();
    if (!frameFile_.empty()) std::remove(frameFile_.c_str());
  }
  void Start(std::vector<std::string> arguments = {}, int scale = 1) {
    arguments.insert(arguments.begin(), PLENWICK_SAMPLE_PROGRAM);
    const std::string frameFile = frameFile_;
    StartProgram(arguments, [frameFile, scale] {
      setenv("PLENWICK_SAMPLE_STOP", "12", 1);
      setenv("PLENWICK_SAMPLE_FILE", frameFile.c_str(), 1);
      setenv("PLENWICK_SAMPLE_SCALE", std::to_string(scale).c_str(), 1);
      // No session bus, as on a machine without a desktop session: the program's own run
      // must end cleanly there too (under the sanitizers, with no suppression).
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    });
  }
  unsigned long FindWindow() {
    return std::stoul("0" +
                      Capture("DISPLAY=" + display_ +
                              " xdotool search --sync --name '^Plenwick Sample$' 2>/dev/null"));
  }
  Picture Grab(unsigned long window) {
    Picture p;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_, window, &attributes)) return p;
    XImage* image = XGetImage(x_, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = attributes.width;
    p.height = attributes.height;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return p;
  }
  // The window shows the frame buffer the program wrote, pixel for pixel, each pixel as a
  // scale x scale block (Present reaches the screen by itself: nothing here moves the
  // pointer meanwhile).
  void ExpectWindowShows(unsigned long window, const Picture& frame, int scale = 1) {
    Picture want;
    want.width = frame.width * scale;
    want.height = frame.height * scale;
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x) want.pixels.push_back(frame.At(x / scale, y / scale));
    Picture shown;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
      shown = Grab(window);
      if (shown.pixels == want.pixels) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    EXPECT_EQ(shown.width, want.width);
    EXPECT_EQ(shown.height, want.height);
    EXPECT_TRUE(shown.pixels == want.pixels) << "the window differs from the frame buffer";
  }
  // Where the pointer is in the window, "x y".
  std::string PointerInWindow(unsigned long window) {
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = -1, y = -1;
    unsigned int mask = 0;
    XQueryPointer(x_, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return std::to_string(x) + " " + std::to_string(y);
  }
  Picture Save(const std::string& window, const std::string& said) {
    std::remove(frameFile_.c_str());
    Tool("key --window " + window + " F12");
    EXPECT_TRUE(WaitFor(said)) << out_;
    return ReadPpm(frameFile_);
  }

  std::string frameFile_;
};

TEST_F(Sample, AnimatesFollowsTheInputAndChangesItsSize) {
  Start();
  ASSERT_TRUE(WaitFor("frame 12\n")) << out_;  // the frame timer drove twelve frames
  const unsigned long id = FindWindow();
  ASSERT_NE(id, 0u);
  const std::string window = std::to_string(id);

  Tool("mousemove --window " + window + " 100 60 windowfocus --sync " + window);
  ASSERT_TRUE(WaitFor("input 100 60 0 ")) << out_;
  Tool("mousedown --window " + window + " 1");
  Tool("type --window " + window + " ab7");
  ASSERT_TRUE(WaitFor("text [a b n7]")) << out_;
  Picture frame = Save(window, "saved 320x240\n");
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 240);
  EXPECT_EQ(frame.At(100, 60), CrossColour);
  EXPECT_EQ(frame.At(94, 60), CrossColour);
  EXPECT_EQ(frame.At(100, 66), CrossColour);
  EXPECT_EQ(frame.At(13, 240 - 29), ButtonHeld);  // left
  EXPECT_EQ(frame.At(27, 240 - 29), ButtonFree);  // middle
  EXPECT_EQ(frame.At(319, 239), Background);
  EXPECT_EQ(frame.At(216, 40), 0xE0A040u);  // the Copy disc of radius 12, at its centre
  int text = 0;                             // the typed text's row holds glyphs
  for (int y = 224; y < 236; ++y)
    for (int x = 60; x < 120; ++x) text += frame.At(x, y) != Background;
  EXPECT_GT(text, 20);
  ExpectWindowShows(id, frame);
  EXPECT_EQ(out_.find("frame 13\n"), std::string::npos);  // held at frame 12

  Tool("mouseup --window " + window + " 1");
  ASSERT_TRUE(WaitFor("input 100 60 0 ")) << out_;
  Tool("key --window " + window + " F2");
  ASSERT_TRUE(WaitFor("size 480 320\n")) << out_;
  // The window grew and moved to stay centred under a pointer that did not move: the
  // program knows at once where the pointer now is in it, with no move to tell it.
  const std::string moved = PointerInWindow(id);
  EXPECT_NE(moved, "100 60");
  EXPECT_TRUE(WaitFor("size 480 320\ninput " + moved + " 0 ")) << out_;
  frame = Save(window, "saved 480x320\n");
  ASSERT_EQ(frame.width, 480);
  EXPECT_EQ(frame.At(479, 319), Background);
  EXPECT_EQ(frame.At(13, 320 - 29), ButtonFree);
  ExpectWindowShows(id, frame);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 480);
  EXPECT_EQ(attributes.height, 320);

  Tool("key --window " + window + " F2");  // and back, under the pointer where it was
  ASSERT_TRUE(WaitFor("saved 480x320\nsize 320 240\ninput 100 60 0 ")) << out_;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 320);
  Tool("key --window " + window + " Escape");
  EXPECT_TRUE(WaitFor("end\n")) << out_;
  EXPECT_EQ(Finish(), 0) << out_;
}

// At window scale 2 the window is the frame buffer doubled, pixel for pixel, at both screen
// sizes, and the mouse reads in frame buffer pixels: window pixel (2x + 1, 2y + 1) is (x, y).
TEST_F(Sample, ShowsItsFrameBufferAtTwiceTheSize) {
  Start({}, 2);
  ASSERT_TRUE(WaitFor("frame 12\n")) << out_;
  const unsigned long id = FindWindow();
  ASSERT_NE(id, 0u);
  const std::string window = std::to_string(id);
  Tool("mousemove --window " + window + " 201 121 windowfocus --sync " + window);
  ASSERT_TRUE(WaitFor("input 100 60 0 ")) << out_;
  Picture frame = Save(window, "saved 320x240\n");
  ASSERT_EQ(frame.width, 320);
  EXPECT_EQ(frame.At(100, 60), CrossColour);
  ExpectWindowShows(id, frame, 2);

  Tool("mousemove --window " + window + " 40 30");
  ASSERT_TRUE(WaitFor("input 20 15 0 ")) << out_;
  Tool("key --window " + window + " F2");
  ASSERT_TRUE(WaitFor("size 480 320\n")) << out_;
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 960);
  EXPECT_EQ(attributes.height, 640);
  // The pointer stayed where it was; the window grew around it and knows where it is.
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = -1, y = -1;
  unsigned int mask = 0;
  XQueryPointer(x_, id, &root, &child, &rootX, &rootY, &x, &y, &mask);
  EXPECT_TRUE(
      WaitFor("size 480 320\ninput " + std::to_string(x / 2) + " " + std::to_string(y / 2) + " 0 "))
      << out_;
  frame = Save(window, "saved 480x320\n");
  ASSERT_EQ(frame.width, 480);
  ExpectWindowShows(id, frame, 2);
  Tool("key --window " + window + " Escape");
  EXPECT_TRUE(WaitFor("end\n")) << out_;
  EXPECT_EQ(Finish(), 0) << out_;
}

// Started and ended again and again: every run ends with exit code 0. Under the sanitizers
// a leak or an error at any start or end makes it 1.
TEST_F(Sample, EndsCleanlyEveryTime) {
  for (int run = 0; run < 12; ++run) {
    out_.clear();
    Start();
    ASSERT_TRUE(WaitFor("frame 1\n")) << out_;
    const std::string window = std::to_string(FindWindow());
    Tool("mousemove --window " + window + " 10 10 windowfocus --sync " + window);
    Tool("key --window " + window + " Escape");
    EXPECT_TRUE(WaitFor("end\n")) << out_;
    ASSERT_EQ(Finish(), 0) << "run " << run << ": " << out_;
  }
}

struct Box {
  int left, top, right, bottom;  // inclusive
  bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool Meets(const Box& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

// The boxes the program reports on lines "<what> l t r b".
std::vector<Box> ReportedBoxes(const std::string& out, const std::string& what) {
  std::vector<Box> boxes;
  for (size_t at = out.find(what + " "); at != std::string::npos;
       at = out.find(what + " ", at + 1)) {
    Box b;
    if (std::sscanf(out.c_str() + at + what.size(), "%d %d %d %d", &b.left, &b.top, &b.right,
                    &b.bottom) == 4)
      boxes.push_back(b);
  }
  return boxes;
}

// The configuration screen: its texts and its disc table lie apart, inside the window, and
// the window shows nothing outside them.
TEST_F(Sample, DrawsItsOwnConfigurationScreen) {
  Start({"/c"});
  ASSERT_TRUE(WaitFor("config 240 160\n")) << out_;
  const unsigned long id = FindWindow();
  ASSERT_NE(id, 0u);
  Picture shown;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  do {
    shown = Grab(id);
  } while ((shown.width < 240 || shown.At(216, 40) != 0xE0A040u) && Clock::now() < deadline);
  ASSERT_GE(shown.width, 240);
  ASSERT_GE(shown.height, 160);
  EXPECT_EQ(shown.At(216, 40), 0xE0A040u);
  EXPECT_EQ(shown.At(239, 159), Background);

  std::vector<Box> boxes = ReportedBoxes(out_, "config text");
  ASSERT_EQ(boxes.size(), 2u) << out_;
  const std::vector<Box> table = ReportedBoxes(out_, "config table");
  ASSERT_EQ(table.size(), 1u) << out_;
  boxes.push_back(table[0]);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right < 240 && b.bottom < 160) << "box " << i;
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(b.Meets(boxes[j])) << i << ", " << j;
    int drawn = 0;
    for (int y = std::max(b.top, 0); y <= std::min(b.bottom, 159); ++y)
      for (int x = std::max(b.left, 0); x <= std::min(b.right, 239); ++x)
        drawn += shown.At(x, y) != Background;
    EXPECT_GT(drawn, 20) << "box " << i << " holds what it stands for";
  }
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      bool inside = false;
      for (const Box& b : boxes) inside = inside || b.Holds(x, y);
      if (!inside) {
        ASSERT_EQ(shown.At(x, y), Background) << "drawn outside every box at " << x << "," << y;
      }
    }

  const std::string window = std::to_string(id);
  Tool("mousemove --window " + window + " 10 10 windowfocus --sync " + window);
  Tool("key --window " + window + " Escape");
  EXPECT_TRUE(WaitFor("end\n")) << out_;
  EXPECT_EQ(Finish(), 0) << out_;
}

TEST_F(Sample, RunsAsAScreensaverAndAsAPreview) {
  Start({"/s"});
  ASSERT_TRUE(WaitFor("frame 1\n")) << out_;
  const unsigned long id = FindWindow();
  ASSERT_NE(id, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 1280);  // the whole desktop
  EXPECT_EQ(attributes.height, 1024);
  Tool("key --window " + std::to_string(id) + " space");
  EXPECT_TRUE(WaitFor("end\n")) << out_;
  EXPECT_EQ(Finish(), 0) << out_;

  const ::Window host = MakeHostWindow();
  out_.clear();
  Start({"/p", std::to_string(host)});
  unsigned long outer = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (outer != 0x404040 && Clock::now() < deadline) {
    XImage* image = XGetImage(x_, host, 0, 0, 200, 150, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    outer = XGetPixel(image, 190, 140) & 0xFFFFFF;
    XDestroyImage(image);
  }
  EXPECT_EQ(outer, 0x404040u);  // the preview picture fills the host's window
  XDestroyWindow(x_, host);
  XSync(x_, False);
  EXPECT_EQ(Finish(), 0);
}

}  // namespace
