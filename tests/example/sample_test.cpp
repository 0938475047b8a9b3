// The example program on an X server of its own (Xvfb), driven with xdotool: keys, moves
// and clicks reach it, the animation runs to the frame it is held at, and what the window
// shows equals the frame buffer the program writes (F12), at both screen sizes. Also its
// configuration screen, the screensaver and the preview. Skipped without Xvfb or xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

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

class Sample : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
    for (number_ = 150 + getpid() % 60;; ++number_) {
      struct stat st;
      if (stat(("/tmp/.X" + std::to_string(number_) + "-lock").c_str(), &st) != 0) break;
    }
    display_ = ":" + std::to_string(number_);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(x_ = XOpenDisplay(display_.c_str()))) {
      if (Clock::now() > deadline) GTEST_SKIP() << "Xvfb did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    frameFile_ = "/tmp/plenwick-sample-" + std::to_string(getpid()) + ".ppm";
  }
  void TearDown() override {
    if (program_ > 0) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
    }
    if (x_) XCloseDisplay(x_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    std::remove(frameFile_.c_str());
  }
  void Start(std::vector<std::string> arguments = {}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    program_ = fork();
    if (program_ == 0) {
      dup2(out[1], 1);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      close(out[0]);
      close(out[1]);
      setenv("DISPLAY", display_.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      setenv("PLENWICK_SAMPLE_STOP", "12", 1);
      setenv("PLENWICK_SAMPLE_FILE", frameFile_.c_str(), 1);
      setenv("LSAN_OPTIONS", "suppressions=" PLENWICK_LSAN_SUPPRESSIONS, 1);
      std::vector<char*> argv = {const_cast<char*>(PLENWICK_SAMPLE_PROGRAM)};
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  bool WaitFor(const std::string& text, int milliseconds = 30000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      char buffer[512];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n > 0) out_.append(buffer, size_t(n));
      if (out_.find(text) != std::string::npos) return true;
      if (n == 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int Finish() {
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (waitpid(program_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    program_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Tool(const std::string& arguments) {
    std::system(("DISPLAY=" + display_ + " xdotool " + arguments + " >/dev/null 2>&1").c_str());
  }
  unsigned long FindWindow() {
    return std::stoul("0" + Capture("DISPLAY=" + display_ +
                                    " xdotool search --sync --name '^Plenwick Sample$' 2>/dev/null"));
  }
  Picture Grab(unsigned long window) {
    Picture p;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_, window, &attributes)) return p;
    XImage* image = XGetImage(x_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) return p;
    p.width = attributes.width;
    p.height = attributes.height;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return p;
  }
  // The window shows the frame buffer the program wrote, pixel for pixel (Present reaches
  // the screen by itself: nothing here moves the pointer meanwhile).
  void ExpectWindowShows(unsigned long window, const Picture& frame) {
    Picture shown;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
      shown = Grab(window);
      if (shown.pixels == frame.pixels) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    EXPECT_EQ(shown.width, frame.width);
    EXPECT_EQ(shown.height, frame.height);
    EXPECT_TRUE(shown.pixels == frame.pixels) << "the window differs from the frame buffer";
  }
  Picture Save(const std::string& window, const std::string& said) {
    std::remove(frameFile_.c_str());
    Tool("key --window " + window + " F12");
    EXPECT_TRUE(WaitFor(said)) << out_;
    return ReadPpm(frameFile_);
  }

  int number_ = 0;
  std::string display_, frameFile_;
  pid_t xvfb_ = -1, program_ = -1;
  Display* x_ = nullptr;
  int output_ = -1;
  std::string out_;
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
  EXPECT_EQ(frame.At(13, 240 - 29), ButtonHeld);   // left
  EXPECT_EQ(frame.At(27, 240 - 29), ButtonFree);   // middle
  EXPECT_EQ(frame.At(319, 239), Background);
  EXPECT_EQ(frame.At(216, 40), 0xE0A040u);  // the Copy disc of radius 12, at its centre
  int text = 0;  // the typed text's row holds glyphs
  for (int y = 224; y < 236; ++y)
    for (int x = 60; x < 120; ++x) text += frame.At(x, y) != Background;
  EXPECT_GT(text, 20);
  ExpectWindowShows(id, frame);
  EXPECT_EQ(out_.find("frame 13\n"), std::string::npos);  // held at frame 12

  Tool("mouseup --window " + window + " 1");
  ASSERT_TRUE(WaitFor("input 100 60 0 ")) << out_;
  Tool("key --window " + window + " F2");
  ASSERT_TRUE(WaitFor("size 480 320\n")) << out_;
  frame = Save(window, "saved 480x320\n");
  ASSERT_EQ(frame.width, 480);
  EXPECT_EQ(frame.At(479, 319), Background);
  EXPECT_EQ(frame.At(13, 320 - 29), ButtonFree);
  ExpectWindowShows(id, frame);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 480);
  EXPECT_EQ(attributes.height, 320);

  Tool("key --window " + window + " F2");  // and back
  ASSERT_TRUE(WaitFor("size 480 320\nsaved 480x320\nsize 320 240\n")) << out_;
  ASSERT_TRUE(XGetWindowAttributes(x_, id, &attributes));
  EXPECT_EQ(attributes.width, 320);
  Tool("key --window " + window + " Escape");
  EXPECT_TRUE(WaitFor("end\n")) << out_;
  EXPECT_EQ(Finish(), 0) << out_;
}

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

  const ::Window host = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 100, 100, 200, 150, 0, 0, 0xFFFFFF);
  XMapWindow(x_, host);
  XSync(x_, False);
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
