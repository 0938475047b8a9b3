// Runs the whole host in a process of its own (main, WinMain, the message loop and the
// process thread) through the scenario program, without display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Result {
  bool rawWhileWaiting = false;  // the terminal was in raw mode while the program waited
  bool restored = false;         // and in line mode with echo again after it ended
  int exitCode = -1;
  bool hung = false;
  std::string out, err;
};

struct Options {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  const char* input = nullptr;  // typed once the program says "waiting"; the input stays open
  bool terminal = false;        // standard input is a terminal (a pseudo-terminal)
};

// A scenario that does not end within this long is a hang: the process is killed and the
// test fails (a guard against hangs, not a measure of speed).
constexpr int HangSeconds = 30;

Result RunScenario(const std::string& scenario, const Options& options = {}) {
  int out[2], err[2], in[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  EXPECT_EQ(pipe(in), 0);
  int master = -1, slave = -1;
  if (options.terminal) {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (options.terminal) {
      dup2(slave, 0);
      close(master);
      close(slave);
    } else if (options.input) {
      dup2(in[0], 0);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) close(fd);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("PLENWICK_SCENARIO", scenario.c_str(), 1);
    for (const std::string& e : options.environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(PLENWICK_SCENARIO_PROGRAM)};
    for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  close(in[0]);
  if (!options.input) close(in[1]);
  bool typed = false;
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.hung = true;
      break;
    }
    if (options.input && !typed && Has(result.out, "waiting")) {
      if (options.terminal) {
        termios mode;
        result.rawWhileWaiting = tcgetattr(slave, &mode) == 0 && !(mode.c_lflag & (ICANON | ECHO));
      }
      const ssize_t written =
          write(options.terminal ? master : in[1], options.input, strlen(options.input));
      EXPECT_GE(written, 0);
      typed = true;
    }
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, size_t(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (options.input) close(in[1]);
  if (options.terminal) {
    termios mode;
    result.restored =
        tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
    close(master);
    close(slave);
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The run-mode table, each through main and WinMain.
TEST(Program, RunModes) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* expected;  // a line the run must print; null: it must print no mode at all
    bool helpBox;
  } cases[] = {
      {{}, {}, "mode normal=1 screensaver=0 preview=0 config=0", false},
      {{"/S"}, {}, "mode normal=0 screensaver=1 preview=0 config=0", false},
      {{"/s", "/p", "5"}, {}, "mode normal=0 screensaver=1 preview=0 config=0", false},
      {{"/p", "0"}, {}, nullptr, false},
      {{"/p", "abc"}, {}, nullptr, false},
      {{"/p", "5"}, {}, nullptr, false},  // 5 is no window: ends quietly
      {{"/c"}, {}, nullptr, true},
      {{"/x"}, {}, nullptr, true},
      {{"/p"}, {}, nullptr, true},
      {{"/c"}, {"PLENWICK_PAINTER=1"}, "mode normal=0 screensaver=0 preview=0 config=1", false},
      {{"/s"},
       {"PLENWICK_NO_COMMAND_LINE=1"},
       "mode normal=1 screensaver=0 preview=0 config=0",
       false},
      {{"/x"},
       {"PLENWICK_NO_COMMAND_LINE=1"},
       "mode normal=1 screensaver=0 preview=0 config=0",
       false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += a + " ";
    const Result r = RunScenario("modes", {c.arguments, c.environment});
    EXPECT_FALSE(r.hung) << label;
    EXPECT_EQ(r.exitCode, 0) << label << r.err;
    if (c.expected)
      EXPECT_TRUE(Has(r.out, c.expected)) << label << r.out;
    else
      EXPECT_FALSE(Has(r.out, "mode ")) << label << r.out;
    EXPECT_EQ(Has(r.out, "box [    Brisovanta] [\nExit - key Esc"), c.helpBox) << label << r.out;
  }
}

// The configuration size is the client area's: the captioned window is that grown by its
// frame (compat's classic metrics: 3 on each side, a caption of 19), the client area
// centred where a 240 x 240 one goes.
TEST(Program, ConfigModeUsesItsOwnSizeAndStyle) {
  const Result r = RunScenario("modes", {{"/c"}, {"PLENWICK_PAINTER=1"}});
  EXPECT_TRUE(Has(r.out, "window 837 398 246 265 style=00c80000\nclient 240 240\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "destroy"));  // the idle process thread was killed by the close
  EXPECT_EQ(r.exitCode, 0);
}

TEST(Program, TheWindowIsCentredOnTheDesktop) {
  Result r = RunScenario("modes", {{}, {"PLENWICK_DESKTOP=1366x768"}});
  EXPECT_TRUE(Has(r.out, "window 563 294 240 180 style=80000000")) << r.out;
  r = RunScenario("modes");
  EXPECT_TRUE(Has(r.out, "window 800 453 320 174")) << r.out;  // 1920 x 1080 without display
}

// The window scale is lowered to what the screen holds: 4 at 320 x 240 on 800 x 600 is 2.
TEST(Program, TheScaledWindowFitsTheScreen) {
  const Result r = RunScenario(
      "modes",
      {{}, {"PLENWICK_DESKTOP=800x600", "PLENWICK_SCREEN=320x240", "PLENWICK_WINDOW_SCALE=4"}});
  EXPECT_TRUE(Has(r.out, "window 80 60 640 480 style=80000000")) << r.out;
  EXPECT_EQ(r.exitCode, 0);
}

TEST(Program, PreviewPaintsInsideTheHostsWindow) {
  // The first window of a run gets the handle 1073741828 (0x40000004).
  const Result r = RunScenario("modes", {{"/p", "1073741828"}, {"PLENWICK_PREVIEW_HOST=1"}});
  EXPECT_TRUE(Has(r.out, "host 1073741828")) << r.out;
  EXPECT_TRUE(Has(r.out, "mode normal=0 screensaver=0 preview=1 config=0")) << r.out;
  EXPECT_TRUE(Has(r.out, "window 0 0 152 112")) << r.out;
  EXPECT_TRUE(Has(r.out, "preview read=1 corner=404040 inner=808080")) << r.out;
  EXPECT_EQ(r.exitCode, 0);
}

// The close protocol end to end: every way of ending ends the program, promptly, and a
// killed process thread never runs again. A user's close and the application's own end
// give exit code 0; a run ended by a fatal error gives 1.
TEST(Program, EveryCloseEndsTheProgram) {
  struct Case {
    const char* scenario;
    std::vector<std::string> mustSay, mustNotSay;
    int exitCode;
    bool kills;  // the process thread is terminated (it spins in code of its own)
  } cases[] = {
      {"kill", {"destroy"}, {}, 0, true},
      {"kill-in-library", {"destroy"}, {}, 0, true},
      {"kill-in-send", {"destroy"}, {}, 0, true},
      {"error-process",
       {"box [Process Runtime Error] [Sprite missing]", "destroy"},
       {"returned"},
       1,
       false},
      {"error-main",
       {"box [Process Runtime Error] [Out of memory]", "destroy", "main returned"},
       {},
       1,
       true},
      {"request-close", {"working", "destroy"}, {}, 0, false},
      {"no-process", {"destroy"}, {}, 0, false},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_THREAD__)
    // A thread terminated while it runs is no clean end for ThreadSanitizer, which reports
    // it; the kills are tried in the other builds.
    if (c.kills) continue;
#endif
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator fills a size class under one lock for every thread: a
    // thread killed inside the C library may hold it for good, and the main thread's next
    // malloc of that size waits forever (seen in about 1 run in 10).
    if (std::string(c.scenario) == "kill-in-library") continue;
#endif
    const Result r = RunScenario(c.scenario);
    EXPECT_FALSE(r.hung) << c.scenario;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.scenario << r.err;
    for (const std::string& s : c.mustSay)
      EXPECT_TRUE(Has(r.out, s)) << c.scenario << ": " << s << "\n" << r.out;
    for (const std::string& s : c.mustNotSay)
      EXPECT_FALSE(Has(r.out, s)) << c.scenario << ": " << s;
  }
}

// What a scenario that a close ended must show: the exit code the application set, whether
// the host said it terminated the thread, and the lines said or never said.
struct CloseCase {
  const char* scenario;
  bool killed;
  std::vector<std::string> mustSay, mustNotSay;
};
void ExpectClosed(const CloseCase& c) {
  const Result r = RunScenario(c.scenario);
  EXPECT_FALSE(r.hung) << c.scenario;
  EXPECT_EQ(r.exitCode, 3) << c.scenario << r.err;
  EXPECT_EQ(Has(r.err, "process thread terminated"), c.killed) << c.scenario << "\n" << r.err;
  for (const std::string& s : c.mustSay)
    EXPECT_TRUE(Has(r.out, s)) << c.scenario << ": " << s << "\n" << r.out;
  for (const std::string& s : c.mustNotSay) EXPECT_FALSE(Has(r.out, s)) << c.scenario << ": " << s;
}

// A close while the process thread waits in the framework ends the thread there: it
// unwinds, no kill is reported, and the program ends with the exit code the application set.
TEST(Program, AStopPointEndsTheThreadWithoutAKill) {
  const CloseCase cases[] = {
      {"stop-in-sleep", false, {"sleeping", "unwound", "destroy"}, {"woke"}},
      {"stop-in-box", false, {"unwound", "destroy"}, {"answered"}},
  };
  for (const CloseCase& c : cases) ExpectClosed(c);
}

// A close that meets a thread spinning in its own code terminates it once the grace is
// over, says so on standard error, and still ends with the application's exit code.
TEST(Program, ASpinningThreadIsTerminatedAfterTheGrace) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a terminated thread is no clean end under ThreadSanitizer";
#endif
  ExpectClosed({"spin-with-code", true, {"destroy"}, {"unwound"}});
}

// The close terminates the process thread while it holds the input lock; the main thread's
// input calls afterwards (in OnDestroy) go through, and the program ends. Standard input
// stays open, so no key of the headless keyboard needs the lock before the close.
TEST(Program, AKillInsideTheInputLockFreesTheLock) {
  Options options;
  options.input = "";
  const Result r = RunScenario("kill-in-input-lock", options);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "input after the kill: text [a]")) << r.out;
  EXPECT_TRUE(Has(r.out, "destroy")) << r.out;
}

TEST(Program, AWindowThatCannotBeCreatedEndsTheProgramWithAMessage) {
  const Result r = RunScenario("no-window");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(
      Has(r.out, "box [Process Runtime Error] [The program's window could not be created.]"))
      << r.out;
}

TEST(Program, AProcessThreadThatCannotStartEndsTheProgramWithAMessage) {
  const Result r = RunScenario("no-thread");
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "box [Process Runtime Error] [The process thread could not be started.]"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "destroy"));
  EXPECT_FALSE(Has(r.out, "ran"));
}

// Without display the terminal is the keyboard; the end of the input releases a key, also
// for a wait that begins after the end.
TEST(Program, TheTerminalIsTheKeyboard) {
  Result r = RunScenario("wait-key", {{}, {}, "a"});
  EXPECT_TRUE(Has(r.out, "key 65")) << r.out;
  EXPECT_EQ(r.exitCode, 0);
  Options terminal;
  terminal.input = "\x1b[A";  // the up-arrow key as a terminal sends it
  terminal.terminal = true;
  r = RunScenario("wait-key", terminal);
  EXPECT_TRUE(Has(r.out, "key 38")) << r.out;
  EXPECT_TRUE(r.rawWhileWaiting);
  EXPECT_TRUE(r.restored);
  EXPECT_EQ(r.exitCode, 0);
  r = RunScenario("wait-key");
  EXPECT_FALSE(r.hung);
  EXPECT_TRUE(Has(r.out, "key 255")) << r.out;
  r = RunScenario("wait-key", {{}, {"PLENWICK_LATE=1"}});
  EXPECT_FALSE(r.hung);
  EXPECT_TRUE(Has(r.out, "key 255")) << r.out;
}

}  // namespace
