// A program under test in a real window on an X server of its own (Xvfb): the server for
// the test, the program started on it with its standard output read back, and xdotool to
// drive it. A test fixture derives from XvfbProgram; without Xvfb or xdotool it is skipped.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfb {

using Clock = std::chrono::steady_clock;

inline bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command prints.
inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class XvfbProgram : public ::testing::Test {
 protected:
  // firstDisplay: where the search for a free display number starts, so that test
  // programs running at once do not meet.
  // screen: the X server's screen, width x height x depth.
  explicit XvfbProgram(int firstDisplay, const char* screen = "1280x1024x24")
      : firstDisplay_(firstDisplay), screen_(screen) {}

  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool not installed";
    // A display number nobody else uses.
    for (number_ = firstDisplay_ + getpid() % 60;; ++number_) {
      struct stat st;
      if (stat(("/tmp/.X" + std::to_string(number_) + "-lock").c_str(), &st) != 0) break;
    }
    display_ = ":" + std::to_string(number_);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen_, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(x_ = XOpenDisplay(display_.c_str()))) {
      if (Clock::now() > deadline) GTEST_SKIP() << "Xvfb did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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
  }

  // Starts argv[0] with these arguments on this display, standard input empty and its
  // standard output coming to out_; environment runs in the child first.
  void StartProgram(std::vector<std::string> argv, const std::function<void()>& environment = {}) {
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
      if (environment) environment();
      std::vector<char*> pointers;
      for (std::string& a : argv) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
  }

  // Reads the program's output until it holds text (or the program ends, or a hang guard).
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

  // The program's exit code once it ends (128 + the signal that ended it), -1 after 30 s.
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

  // The first window whose title is exactly title, once it exists; 0 when none came.
  unsigned long WindowNamed(const std::string& title) {
    return std::stoul("0" + Capture("DISPLAY=" + display_ + " xdotool search --sync --name '^" +
                                    title + "$' 2>/dev/null"));
  }

  // Where a window's client area stands on the screen, and its size.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  bool PlaceOf(unsigned long window, Place* place) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x_, window, &attributes)) return false;
    ::Window child;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &place->x, &place->y, &child);
    place->width = attributes.width;
    place->height = attributes.height;
    return true;
  }

  // A window of another program's, as a preview's host: 200 x 150 at 100,100, white, mapped.
  ::Window MakeHostWindow() {
    const ::Window host =
        XCreateSimpleWindow(x_, DefaultRootWindow(x_), 100, 100, 200, 150, 0, 0, 0xFFFFFF);
    XMapWindow(x_, host);
    XSync(x_, False);
    return host;
  }

  const int firstDisplay_;
  const char* const screen_;
  int number_ = 0;
  std::string display_;
  pid_t xvfb_ = -1, program_ = -1;
  Display* x_ = nullptr;
  int output_ = -1;
  std::string out_;
};

}  // namespace xvfb
