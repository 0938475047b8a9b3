// One real window on an X server of its own (Xvfb): it is centred, shows the frame
// buffer, and keys typed with xdotool reach the window procedure with their Windows codes.
// Skipped when Xvfb or xdotool is not installed.
#include <filesystem>
#include <fstream>

#include "tests/support/xvfb_program.h"

namespace {

using xvfb::Capture;
using xvfb::Clock;

class RealWindow : public xvfb::XvfbProgram {
 protected:
  RealWindow() : XvfbProgram(90) {}
  // Starts the scenario program on this display; its standard output comes to out_.
  void Start(const char* scenario = "real-window", const char* argument = nullptr) {
    std::vector<std::string> argv = {PLENWICK_SCENARIO_PROGRAM};
    if (argument) argv.insert(argv.end(), {"/p", argument});
    StartProgram(argv, [scenario] { setenv("PLENWICK_SCENARIO", scenario, 1); });
  }
};

TEST_F(RealWindow, IsCentredShowsTheFrameBufferAndTakesKeys) {
  Start();
  ASSERT_TRUE(WaitFor("shown")) << out_;
  const std::string prefix = "DISPLAY=" + display_ + " xdotool ";
  const unsigned long id = WindowNamed("Scenario");
  ASSERT_NE(id, 0u);

  Place place;
  ASSERT_TRUE(PlaceOf(id, &place));
  EXPECT_EQ(place.x, 1280 / 2 - 320 / 2);
  EXPECT_EQ(place.y, 1024 / 2 - 174 / 2);
  EXPECT_EQ(place.width, 320);
  EXPECT_EQ(place.height, 174);

  // What the X server shows is the frame buffer's pattern, row 0 at the top.
  XImage* image = nullptr;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  unsigned long corner = 0;
  do {
    if (image) XDestroyImage(image);
    image = XGetImage(x_, id, 0, 0, 320, 174, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    corner = XGetPixel(image, 300, 170) & 0xFFFFFF;
  } while (corner != ((300u & 0xFF) << 16 | 170u << 8 | 0x40u) && Clock::now() < deadline);
  for (int py : {0, 1, 86, 173})
    for (int px : {0, 7, 160, 319})
      EXPECT_EQ(XGetPixel(image, px, py) & 0xFFFFFF,
                (unsigned(px & 0xFF) << 16) | (unsigned(py & 0xFF) << 8) | 0x40u)
          << px << "," << py;
  XDestroyImage(image);

  const std::string window = std::to_string(id);
  std::system(
      (prefix + "mousemove --window " + window + " 20 30 windowfocus --sync " + window).c_str());
  ASSERT_TRUE(WaitFor("move 20 30\n", 3000)) << out_;
  std::system((prefix + "click --window " + window + " 1 click --window " + window + " 3").c_str());
  std::system((prefix + "click --window " + window + " 4 click --window " + window + " 5").c_str());
  EXPECT_TRUE(WaitFor("wheel -120\n")) << out_;
  const size_t down = out_.find("ldown\n"), up = out_.find("lup\n");
  EXPECT_TRUE(down != std::string::npos && up != std::string::npos && down < up) << out_;
  EXPECT_NE(out_.find("rdown\n"), std::string::npos);
  EXPECT_NE(out_.find("wheel 120\n"), std::string::npos);
  std::system(
      (prefix + "key --window " + window + " a Return F1 F10 alt Left KP_1 semicolon Escape")
          .c_str());
  EXPECT_TRUE(WaitFor("destroy")) << out_;
  for (int code : {0x41, 0x0D, 0x70, 0x79, 0x12, 0x25, 0x61, 0xBA, 0x1B})
    EXPECT_NE(out_.find("keydown " + std::to_string(code) + "\n"), std::string::npos)
        << code << "\n"
        << out_;
  EXPECT_EQ(Finish(), 0);
}

// The processes whose parent is pid (any of its threads).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (long child = 0; list >> child;) children.push_back(pid_t(child));
  }
  return children;
}

// Alive: there, and not a zombie waiting for a parent to reap it.
bool Alive(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return false;
  char state = 0;
  const int read = std::fscanf(stat, "%*d %*s %c", &state);
  std::fclose(stat);
  return read == 1 && state != 'Z' && state != 'X';
}

// The display shows its box from a process of its own: that process ends with the
// program, however the program ends, and never stays on screen by itself.
TEST_F(RealWindow, AnOpenBoxEndsWithItsProgram) {
  Start("real-box");
  ASSERT_TRUE(WaitFor("box")) << out_;
  std::vector<pid_t> box;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while ((box = ChildrenOf(program_)).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (box.empty()) GTEST_SKIP() << "this display library shows its box without a process";
  kill(program_, SIGTERM);
  EXPECT_GE(Finish(), 0) << "the program did not end";
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (pid_t pid : box) {
    EXPECT_FALSE(Alive(pid)) << "the box's process " << pid << " outlived its program";
    if (Alive(pid)) kill(pid, SIGKILL);
  }
}

// On an 800 x 600 screen, WindowScale 4 at 320 x 240 would make a 1280 x 960 window: it
// is shown at scale 2 instead, whole on the screen, centred, each pixel a 2 x 2 block.
class SmallScreen : public xvfb::XvfbProgram {
 protected:
  SmallScreen() : XvfbProgram(220, "800x600x24") {}
};

TEST_F(SmallScreen, TheScaledWindowFitsTheScreen) {
  StartProgram({PLENWICK_SCENARIO_PROGRAM}, [] {
    setenv("PLENWICK_SCENARIO", "real-window", 1);
    setenv("PLENWICK_SCREEN", "320x240", 1);
    setenv("PLENWICK_WINDOW_SCALE", "4", 1);
  });
  ASSERT_TRUE(WaitFor("shown")) << out_;
  const unsigned long id = WindowNamed("Scenario");
  ASSERT_NE(id, 0u);
  Place place;
  ASSERT_TRUE(PlaceOf(id, &place));
  EXPECT_EQ(place.x, 80);
  EXPECT_EQ(place.y, 60);
  EXPECT_EQ(place.width, 640);
  EXPECT_EQ(place.height, 480);
  // Frame buffer pixel (300, 200) covers window pixels 600 to 601 and 400 to 401.
  const unsigned long want = (300u & 0xFF) << 16 | 200u << 8 | 0x40u;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  unsigned long shown = 0;
  do {
    XImage* image = XGetImage(x_, id, 600, 400, 2, 2, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    shown = XGetPixel(image, 1, 1) & 0xFFFFFF;
    XDestroyImage(image);
  } while (shown != want && Clock::now() < deadline);
  EXPECT_EQ(shown, want);
  Tool("key --window " + std::to_string(id) + " Escape");
  EXPECT_TRUE(WaitFor("destroy")) << out_;
  EXPECT_EQ(Finish(), 0);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Another program taking the clipboard reaches the first viewer as WM_DRAWCLIPBOARD.
TEST_F(RealWindow, AClipboardChangeReachesTheViewer) {
  Start("clipboard");
  ASSERT_TRUE(WaitFor("shown")) << out_;
  const size_t before = Count(out_, "clipboard\n");  // joining the chain tells once
  EXPECT_EQ(before, 1u);
  const ::Window owner = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x_, XInternAtom(x_, "CLIPBOARD", False), owner, CurrentTime);
  XSync(x_, False);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Count(out_, "clipboard\n") == before && Clock::now() < deadline)
    WaitFor("clipboard\nclipboard\n", 50);
  EXPECT_EQ(Count(out_, "clipboard\n"), before + 1) << out_;
  Tool("key --window " + std::to_string(WindowNamed("Scenario")) + " Escape");
  EXPECT_EQ(Finish(), 0);
}

// "/p <window id>": the preview is drawn inside the host's window and ends with it.
TEST_F(RealWindow, PreviewDrawsInsideTheHostWindowAndEndsWithIt) {
  const ::Window host = MakeHostWindow();
  Start("preview", std::to_string(host).c_str());
  ASSERT_TRUE(WaitFor("preview=1")) << out_;
  XImage* image = nullptr;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  unsigned long outer = 0, inner = 0;
  do {
    if (image) XDestroyImage(image);
    image = XGetImage(x_, host, 0, 0, 200, 150, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    outer = XGetPixel(image, 190, 140) & 0xFFFFFF;
    inner = XGetPixel(image, 10, 10) & 0xFFFFFF;
  } while ((outer != 0x404040 || inner != 0x808080) && Clock::now() < deadline);
  XDestroyImage(image);
  EXPECT_EQ(outer, 0x404040u);  // DKGRAY_BRUSH over the whole host window
  EXPECT_EQ(inner, 0x808080u);  // GRAY_BRUSH from (5, 5) to (147, 107)
  XDestroyWindow(x_, host);
  XSync(x_, False);
  EXPECT_EQ(Finish(), 0);
}

TEST_F(RealWindow, PreviewOfSomethingThatIsNoWindowEndsQuietly) {
  Start("preview", "12345");
  EXPECT_FALSE(WaitFor("preview=1"));
  EXPECT_EQ(Finish(), 0);
}

}  // namespace
