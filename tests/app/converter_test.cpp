// The converter end to end: the whole program runs headless in a child process on a
// temporary folder of its own (see converter_driver.cpp), and the tests read back what it
// wrote, the boxes it showed and its last screen.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/progress_screen.h"
#include "app/tile_make.h"
#include "tests/app/png_chunk_files.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

void WritePng(const fs::path& path, const Picture& p, bool alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(p.width);
  image.height = uint32_t(p.height);
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> bytes;
  for (uint32_t px : p.pixels) {
    bytes.push_back(uint8_t(px));
    bytes.push_back(uint8_t(px >> 8));
    bytes.push_back(uint8_t(px >> 16));
    if (alpha) bytes.push_back(uint8_t(px >> 24));
  }
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) << path;
}

// False when the file is not a complete, readable PNG.
bool ReadPng(const fs::path& path, Picture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out->width = int32_t(image.width);
  out->height = int32_t(image.height);
  out->pixels.assign(size_t(image.width) * image.height, 0);
  const bool ok = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

Picture Solid(int32_t w, int32_t h, std::vector<uint32_t> pixels) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels = std::move(pixels);
  return p;
}

Picture Noise(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p = Solid(w, h, {});
  for (int32_t i = 0; i < w * h; ++i) p.pixels.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
  return p;
}

// The mirror tile of a source, built independently of the program: quadrant by quadrant.
Picture ExpectedTile(const Picture& s) {
  Picture t = Solid(2 * s.width, 2 * s.height, {});
  t.pixels.resize(size_t(t.width) * t.height);
  for (int32_t y = 0; y < t.height; ++y)
    for (int32_t x = 0; x < t.width; ++x) {
      const int32_t sx = x < s.width ? x : 2 * s.width - 1 - x;
      const int32_t sy = y < s.height ? y : 2 * s.height - 1 - y;
      t.pixels[size_t(y) * t.width + x] = s.At(sx, sy);
    }
  return t;
}

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> boxes;  // "caption|text", line breaks as \n
  std::string out;
  Picture screen;
};

class ConverterTest : public ::testing::Test {
 protected:
  fs::path folder;
  std::string environment;  // NAME=value settings for the run
  std::string wrapper;      // a command that runs the driver under a limit ("" for none)
  void SetUp() override {
    char name[] = "/tmp/plenwick-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = root = name;
    fs::create_directory(folder / "Input");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;  // holds folder, which a test may move deeper

  // closeAfter > 0: the run is closed once that many tiles exist, by the window's close or
  // by the signal. Without a pipe the output goes to stdout.txt; with one, through it.
  RunResult Convert(int closeAfter = 0, int signal = 0, const std::string& pipe = "") {
    RunResult run;
    // A run that hangs is killed, and fails its test, instead of stopping the suite.
    std::string command = "timeout -s KILL 300 " + wrapper + " env -u DISPLAY -u WAYLAND_DISPLAY " +
                          environment + " " + std::string(CONVERTER_DRIVER) + " '" +
                          folder.string() + "'";
    if (closeAfter > 0) command += " " + std::to_string(closeAfter);
    if (signal > 0) command += " " + std::to_string(signal);
    command += " </dev/null";
    if (pipe.empty()) {
      command += " >'" + (folder / "stdout.txt").string() + "' 2>&1";
    } else {
      command = "bash -c \"" + command + " 2>/dev/null | " + pipe + "; exit \\${PIPESTATUS[0]}\"";
    }
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream boxes(folder / "boxes.txt");
    for (std::string line; std::getline(boxes, line);) run.boxes.push_back(line);
    std::ifstream out(folder / "stdout.txt");
    std::stringstream text;
    text << out.rdbuf();
    run.out = text.str();
    std::ifstream screen(folder / "screen.raw", std::ios::binary);
    run.screen = Solid(320, 174, std::vector<uint32_t>(320 * 174));
    screen.read(reinterpret_cast<char*>(run.screen.pixels.data()), 320 * 174 * 4);
    if (!screen) run.screen.pixels.clear();
    return run;
  }

  // The names of Input in the order the folder lists them, which is the order of work.
  std::vector<std::string> ListingOrder() {
    std::vector<std::string> names;
    DIR* d = opendir((folder / "Input").c_str());
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".png") names.push_back(n);
    }
    closedir(d);
    return names;
  }

  std::vector<std::string> OutputNames() {
    std::vector<std::string> names;
    if (!fs::is_directory(folder / "Output")) return names;
    for (const auto& e : fs::directory_iterator(folder / "Output"))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConverterTest, TilesHaveExactPixelsAndKeepTheirNames) {
  const uint32_t A = 0xFF102030, B = 0xFF405060, C = 0xFF708090, D = 0xFFA0B0C0, E = 0xFFFF0000;
  struct Case {
    const char* name;
    Picture source;
  };
  const std::vector<Case> cases = {
      {"two by two.png", Solid(2, 2, {A, B, C, D})},
      {"wide.png", Solid(2, 1, {A, B})},
      {"tall.png", Solid(1, 2, {A, B})},
      {"one.png", Solid(1, 1, {E})},
      {"odd.png", Solid(3, 1, {A, B, C})},
      {"noise.png", Noise(37, 23, 7)},
      {"UPPER.PNG", Noise(5, 4, 9)},  // the pattern matches without regard to case
  };
  for (const Case& c : cases) WritePng(folder / "Input" / c.name, c.source, false);
  const auto before = fs::last_write_time(folder / "Input" / "noise.png");

  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  for (const Case& c : cases) {
    Picture tile;
    ASSERT_TRUE(ReadPng(folder / "Output" / c.name, &tile)) << c.name;
    const Picture want = ExpectedTile(c.source);
    ASSERT_EQ(tile.width, want.width) << c.name;
    ASSERT_EQ(tile.height, want.height) << c.name;
    EXPECT_EQ(tile.pixels, want.pixels) << c.name;
  }
  // The 2 x 2 case spelled out: rows A B B A, C D D C, C D D C, A B B A.
  Picture t;
  ASSERT_TRUE(ReadPng(folder / "Output" / "two by two.png", &t));
  EXPECT_EQ(t.pixels, (std::vector<uint32_t>{A, B, B, A, C, D, D, C, C, D, D, C, A, B, B, A}));
  // The input is untouched, and nothing but the tiles is left in Output.
  EXPECT_EQ(fs::last_write_time(folder / "Input" / "noise.png"), before);
  EXPECT_EQ(OutputNames().size(), cases.size());
  EXPECT_NE(run.out.find("Files Found: 7"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Process Finished - press any key!"), std::string::npos);
}

TEST_F(ConverterTest, PartlyTransparentPixelsAreLaidOverBlackAndOpaqueOnesKeptExactly) {
  // Each colour byte becomes s * a / 255 rounded to the nearest level; alpha is not saved.
  struct Case {
    uint32_t source, tiled;
  } cases[] = {
      {0xFFC86432u, 0xFFC86432u},  // opaque: exactly as it was (200, 100, 50)
      {0xFF00FF00u, 0xFF00FF00u}, {0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x80FF8040u, 0xFF804020u},  // 255 * 128 / 255 = 128, 128 * 128 / 255 = 64.25 -> 64
      {0x01FFFFFFu, 0xFF010101u},  // 255 * 1 / 255 = 1
      {0xFE7F7F7Fu, 0xFF7F7F7Fu},  // 127 * 254 / 255 = 126.5 -> 127
      {0x00FF00FFu, 0xFF000000u},  // fully transparent: black
  };
  std::vector<uint32_t> row;
  for (const Case& c : cases) row.push_back(c.source);
  const Picture source = Solid(int32_t(row.size()), 1, row);
  WritePng(folder / "Input" / "glass.png", source, true);
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 0);
  Picture tile;
  ASSERT_TRUE(ReadPng(folder / "Output" / "glass.png", &tile));
  Picture want = Solid(source.width, 1, {});
  for (const Case& c : cases) want.pixels.push_back(c.tiled);
  EXPECT_EQ(tile.pixels, ExpectedTile(want).pixels);
}

// Asked for it, a run tells its own clock of the files once they are in place (what the
// benchmarks read): the seconds from the start of the tiles, which hold the pause after the
// count, and that pause; unasked, it says nothing of it.
// The run's own clock, when asked for: the tiles start as soon as the folder is listed,
// inside the pause of "Process Started:", so the pauses inside the work hold more than the
// count's; and each of the two lines still stays up for its whole pause.
TEST_F(ConverterTest, WorkTimeIsToldOnlyWhenAskedAndTheWorkStartsInTheFirstPause) {
  for (int i = 0; i < 3; ++i)
    WritePng(folder / "Input" / ("n" + std::to_string(i) + ".png"), Noise(40, 30, uint32_t(i)),
             false);
  for (const char* asked : {"PLENWICK_WORK_TIME=1", ""}) {
    SCOPED_TRACE(asked);
    environment = asked;
    const RunResult run = Convert();
    ASSERT_EQ(run.exitCode, 0);
    const size_t at = run.out.find("work seconds ");
    if (!*asked) {
      EXPECT_EQ(at, std::string::npos) << run.out;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << run.out;
    double seconds = -1, pause = -1, started = -1, found = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "work seconds %lf pause %lf shown %lf %lf",
                          &seconds, &pause, &started, &found),
              4)
        << run.out;
    EXPECT_GE(started, 0.75) << "\"Process Started:\" was up for less than its pause";
    EXPECT_GE(found, 0.75) << "\"Files Found\" was up for less than its pause";
    // Listing three files and starting the workers takes far less than half a pause.
    EXPECT_GT(pause, 1.0) << "the tiles did not start inside the first pause";
    EXPECT_LE(pause, started + found);
    EXPECT_GE(seconds, pause);
  }
}

TEST_F(ConverterTest, MissingOutputIsCreatedAndNoPngGivesTheErrorBox) {
  std::ofstream(folder / "Input" / "notes.txt") << "not a picture";
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0],
            " Error:|No *.png files found in Input Directory   \\n\\nProcess Break...");
  EXPECT_TRUE(fs::is_directory(folder / "Output"));
  EXPECT_TRUE(OutputNames().empty());
}

TEST_F(ConverterTest, UnreadableEntryEndsTheRunAfterTheEarlierFiles) {
  for (int i = 0; i < 4; ++i)
    WritePng(folder / "Input" / ("p" + std::to_string(i) + ".png"), Noise(8, 8, i), false);
  std::ofstream(folder / "Input" / "damaged.png") << "\x89PNG\r\n\x1a\n truncated";
  const std::vector<std::string> order = ListingOrder();
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.boxes.size(), 1u);
  // The report names the entry that could not be read and says why.
  EXPECT_EQ(
      run.boxes[0].rfind(
          "Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\\n\\n" +
              (folder / "Input" / "damaged.png").string() + "\\n",
          0),
      0u)
      << run.boxes[0];
  // Every file listed before the unreadable entry was converted, none after it.
  std::vector<std::string> want;
  for (const std::string& n : order) {
    if (n == "damaged.png") break;
    want.push_back(n);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(OutputNames(), want);
}

TEST_F(ConverterTest, SymbolicLinkAtTheOutputNameIsReplacedNotFollowed) {
  WritePng(folder / "Input" / "a.png", Noise(4, 4, 1), false);
  fs::create_directory(folder / "Output");
  std::ofstream(folder / "victim.txt") << "keep me";
  fs::create_symlink(folder / "victim.txt", folder / "Output" / "a.png");
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 0);
  std::ifstream victim(folder / "victim.txt");
  std::string text;
  std::getline(victim, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_FALSE(fs::is_symlink(folder / "Output" / "a.png"));
  Picture tile;
  EXPECT_TRUE(ReadPng(folder / "Output" / "a.png", &tile));
}

// A close at any moment (the window's, or a termination signal taken as one) leaves only
// complete tiles under their final names and no temporary file.
TEST_F(ConverterTest, CloseInTheMiddleLeavesNoPartialOrTemporaryFile) {
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i)
    WritePng(folder / "Input" / ("big" + std::to_string(i) + ".png"), Noise(700, 500, uint32_t(i)),
             false);
  struct Case {
    const char* threads;
    int signal;
  } cases[] = {{"PLENWICK_THREADS=1", 0}, {"", 0}, {"", SIGTERM}, {"", SIGINT}, {"", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.threads) + " signal " + std::to_string(c.signal));
    environment = c.threads;
    fs::remove_all(folder / "Output");
    const RunResult run = Convert(3, c.signal);
    EXPECT_EQ(run.exitCode, 1) << "a run closed before its end converted only some pictures";
    const std::vector<std::string> names = OutputNames();
    EXPECT_GE(names.size(), 3u);
    EXPECT_LT(names.size(), size_t(kFiles)) << "the close came too late to test anything";
    for (const std::string& n : names) {
      EXPECT_EQ(fs::path(n).extension(), ".png") << "left behind: " << n;
      Picture tile;
      EXPECT_TRUE(ReadPng(folder / "Output" / n, &tile)) << n << " is not a complete picture";
    }
  }
}

// Output into a pipe that its reader closes early: the writes fail, the conversion does not.
TEST_F(ConverterTest, AClosedStandardOutputDoesNotStopTheRun) {
  for (int i = 0; i < 6; ++i)
    WritePng(folder / "Input" / ("p" + std::to_string(i) + ".png"), Noise(64, 64, i), false);
  const RunResult run = Convert(0, 0, "head -n 1 >/dev/null");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(OutputNames().size(), 6u);
}

// Reference colours of the screen: background, the panel after its Sub, the title bar.
constexpr uint32_t kBackground = 0xFFA0B400u, kPanel = 0x00697D00u, kErase = 0xFF697D00u;
constexpr uint32_t kTitle = 0xFFFF7800u, kTitleInside = 0xFFC86400u, kBar = 0xFFFFC864u;
constexpr uint32_t kBracket = 0xFFFFE37Fu;  // 0xFF7F7F7F added onto the title bar inside

// Text is drawn in Add, which lights up the colour bytes of the strokes; the cells'
// black background changes only alpha bytes. Ink is a changed colour.
struct Ink {
  int32_t first = -1, last = -1;
};
Ink InkBetween(const Picture& s, int32_t y0, int32_t y1, uint32_t base) {
  Ink ink;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = 5; x <= 314; ++x)  // inside the panel
      if ((s.At(x, y) & 0xFFFFFFu) != (base & 0xFFFFFFu)) {
        if (ink.first < 0 || x < ink.first) ink.first = x;
        ink.last = std::max(ink.last, x);
      }
  return ink;
}

// Advance widths of the program's font for the characters of the log; a line is the sum
// of its advances plus one pixel between glyphs.
int32_t Advance(char c) {
  if (c >= '0' && c <= '9') return c == '1' ? 2 : 5;
  // clang-format off
  switch (c) {
    case ' ': case 'a': case 'c': case 'd': case 'e': case 'n': case 'o': case 's': case 'u': return 5;
    case 'F': case 'P': case 'S': return 7;
    case 'r': case 't': return 4;
    case 'i': case 'l': case ':': return 1;
  }
  // clang-format on
  ADD_FAILURE() << "no advance for " << c;
  return 0;
}

// The line's ink starts at column 16 and ends inside its last glyph's advance.
void ExpectLine(const Picture& s, int32_t top, const std::string& text, uint32_t base) {
  int32_t width = -1;
  for (char c : text) width += Advance(c) + 1;
  const Ink ink = InkBetween(s, top, top + 9, base);
  EXPECT_EQ(ink.first, 16) << text;
  EXPECT_LE(ink.last, 16 + width - 1) << text;
  EXPECT_GE(ink.last, 16 + width - Advance(text.back())) << text;
}

TEST_F(ConverterTest, ProgressScreen) {
  for (int files : {1, 3, 12}) {
    SCOPED_TRACE(files);
    fs::remove_all(folder / "Input");
    fs::remove_all(folder / "Output");
    fs::create_directory(folder / "Input");
    for (int i = 0; i < files; ++i)
      WritePng(folder / "Input" / ("f" + std::to_string(i) + ".png"), Noise(3, 3, i), false);
    const RunResult run = Convert();
    ASSERT_EQ(run.exitCode, 0);
    const Picture& s = run.screen;
    ASSERT_EQ(s.pixels.size(), 320u * 174u);
    EXPECT_EQ(s.At(0, 0), kBackground);
    EXPECT_EQ(s.At(319, 173), kBackground);
    EXPECT_EQ(s.At(4, 4), kPanel);
    EXPECT_EQ(s.At(315, 169), kPanel);
    EXPECT_EQ(s.At(316, 170), kBackground);
    EXPECT_EQ(s.At(10, 10), kTitle);
    EXPECT_EQ(s.At(309, 31), kTitle);
    EXPECT_EQ(s.At(12, 12), kTitleInside);
    // The brackets at columns 200-202 and 300-302, the full bar from 204 to 298.
    for (int32_t y = 18; y <= 23; ++y) {
      EXPECT_EQ(s.At(200, y), kBracket);
      EXPECT_EQ(s.At(302, y), kBracket);
      EXPECT_EQ(s.At(203, y), kTitleInside);
      EXPECT_EQ(s.At(299, y), kTitleInside);
      for (int32_t x = 204; x <= 298; ++x) ASSERT_EQ(s.At(x, y), kBar) << x << "," << y;
    }
    // Separators in the background colour on rows 73, 103 and 133, columns 16 to 303.
    for (int32_t row : {73, 103, 133}) {
      for (int32_t x = 16; x <= 303; ++x) ASSERT_EQ(s.At(x, row), kBackground) << x << "," << row;
      EXPECT_EQ(s.At(15, row), kPanel);
      EXPECT_EQ(s.At(304, row), kPanel);
    }
    // Log lines on rows 53, 83, 113 and 143; nothing between them but the panel.
    ExpectLine(s, 53, "Process Started:", kPanel);
    ExpectLine(s, 83, "Files Found: " + std::to_string(files), kPanel);
    // The file line was rewritten over the erase colour once a second file replaced the
    // first, and stands on the plain panel when there was only one.
    const uint32_t lineBase = files > 1 ? kErase : kPanel;
    ExpectLine(s, 113, "Process File: " + std::to_string(files), lineBase);
    EXPECT_EQ(s.At(312, 113), lineBase);
    EXPECT_EQ(s.At(313, 113), kPanel);
    EXPECT_EQ(InkBetween(s, 143, 152, kPanel).first, 16);
    struct Rows {
      int32_t top, bottom;
    };
    for (Rows gap : {Rows{32, 52}, Rows{63, 72}, Rows{74, 82}, Rows{93, 102}, Rows{104, 112},
                     Rows{123, 132}, Rows{134, 142}, Rows{153, 169}})
      EXPECT_EQ(InkBetween(s, gap.top, gap.bottom, kPanel).first, -1) << gap.top;
  }
}

TEST(ProgressBar, LengthsFollowTheRunningSum) {
  struct Case {
    int32_t files;
    std::vector<int32_t> lengths;  // the first ones, and the last
  };
  const Case cases[] = {
      {1, {95}},
      {3, {32, 63, 95}},
      {7, {14, 27, 41, 54, 68, 81, 95}},
      {10, {10, 19, 29, 38, 48, 57, 67, 76, 86, 95}},
  };
  for (const Case& c : cases) {
    const float step = 95.0f / float(c.files);
    float sum = step;
    std::vector<int32_t> got;
    for (int32_t i = 0; i < c.files; ++i) got.push_back(NextBarLength(&sum, step));
    EXPECT_EQ(got, c.lengths) << c.files;
  }
  const float step = 95.0f / 200.0f;
  float sum = step;
  EXPECT_EQ(NextBarLength(&sum, step), 0);  // nothing drawn for the first of 200 files
  EXPECT_EQ(NextBarLength(&sum, step), 1);
  for (int i = 2; i < 199; ++i) NextBarLength(&sum, step);
  EXPECT_EQ(NextBarLength(&sum, step), 95);
}

// ---- Real folders, hostile folders --------------------------------------------------

// The names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The sequential converter and the pipeline on every core, for the tests that must hold
// for both.
const char* const kThreadSettings[] = {"PLENWICK_THREADS=1", ""};

// Every name a Linux folder can hold comes out under the same bytes with its own tile, and
// nothing is written anywhere but Output, whatever the name spells.
TEST_F(ConverterTest, EveryNameIsConvertedUnderTheSameBytesAndStaysInOutput) {
  folder = root / "outer" / "program";
  fs::create_directories(folder / "Input");
  const std::vector<std::string> names = {
      "with space.png",
      "quote'\"s.png",
      "new\nline.png",
      "caf\xe9.png",
      "back\\slash.png",
      "..\\..\\x.png",
      "..\\Input\\a.png",
      "a.png",
      std::string(251, 'n') + ".png",
      "\xe6\x97\xa5\xe6\x9c\xac.png",
      "\xf0\x9f\x98\x80.png",
      "Case.png",
      "case.png",
      "-dash.png",
      "\xef\x81\x9c.png",  // the backslash stand-in itself
      "\xc0\xaf.png",
      "\xed\xa0\x80.png",  // an overlong "/", an encoded surrogate
  };
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove_all(folder / "Output");
    for (size_t i = 0; i < names.size(); ++i)
      WritePng(folder / "Input" / names[i], Noise(5, 3, uint32_t(i)), false);
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(OutputNames(), want);
    for (size_t i = 0; i < names.size(); ++i) {
      Picture tile;
      ASSERT_TRUE(ReadPng(folder / "Output" / names[i], &tile)) << names[i];
      EXPECT_EQ(tile.pixels, ExpectedTile(Noise(5, 3, uint32_t(i))).pixels) << names[i];
    }
    // Nothing beside the program's folders, and the inputs untouched.
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"Input", "outer"}));
    EXPECT_EQ(Listing(root / "outer"), (std::vector<std::string>{"program"}));
    EXPECT_EQ(Listing(folder),
              (std::vector<std::string>{"Input", "Output", "screen.raw", "stdout.txt"}))
        << "something was written outside Output";
    EXPECT_EQ(Listing(folder / "Input").size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      Picture input;
      ASSERT_TRUE(ReadPng(folder / "Input" / names[i], &input));
      EXPECT_EQ(input.pixels, Noise(5, 3, uint32_t(i)).pixels) << names[i] << " was overwritten";
    }
    fs::remove(folder / "boxes.txt");
  }
}

// Only entries whose own name ends in ".png" (any case) and that are no folders are
// listed: names that only begin so, and a folder named like a picture, are left alone and
// the run converts the pictures beside them.
TEST_F(ConverterTest, OnlyFilesNamedPngAreListed) {
  const std::vector<std::string> pictures = {"a.png", "B.PNG", "c.Png"};
  for (size_t i = 0; i < pictures.size(); ++i)
    WritePng(folder / "Input" / pictures[i], Noise(4, 3, uint32_t(i)), false);
  for (const char* other : {"photo.png~", "photo.pngx"})
    WritePng(folder / "Input" / other, Noise(4, 3, 9), false);
  fs::create_directory(folder / "Input" / "folder.png");
  WritePng(folder / "Input" / "folder.png" / "inside.png", Noise(2, 2, 8), false);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    std::vector<std::string> want = pictures;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(OutputNames(), want);
    EXPECT_NE(run.out.find("Files Found: 3\n"), std::string::npos) << run.out;
  }
  // With nothing else, nothing is found.
  for (const std::string& n : pictures) fs::remove(folder / "Input" / n);
  fs::remove(folder / "boxes.txt");
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.boxes,
            std::vector<std::string>{
                " Error:|No *.png files found in Input Directory   \\n\\nProcess Break..."});
}

// An Output that is no folder is refused before any picture is read: one box with its path,
// and the file itself left as it was.
TEST_F(ConverterTest, AnOutputThatIsAFileIsRefusedBeforeAnyPicture) {
  std::ofstream(folder / "Output") << "a file where the folder should be";
  WritePng(folder / "Input" / "a.png", Noise(4, 4, 1), false);
  WritePng(folder / "Input" / "b.png", Noise(4, 4, 2), false);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.boxes,
              std::vector<std::string>{" Error:|The Output Directory is not a folder   \\n\\n" +
                                       (folder / "Output").string() + "\\n\\nProcess Break..."});
    EXPECT_EQ(run.out.find("Process File: 1"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Files Found"), std::string::npos) << run.out;
    std::ifstream output(folder / "Output");
    std::string text;
    std::getline(output, text);
    EXPECT_EQ(text, "a file where the folder should be");
  }
}

// An old tile that is read-only is not replaced, and the report says so; the other
// pictures are converted and the old tile keeps its bytes.
TEST_F(ConverterTest, AReadOnlyOldTileIsReportedAsSuch) {
  for (const char* name : {"a.png", "b.png", "c.png"})
    WritePng(folder / "Input" / name, Noise(4, 4, 1), false);
  fs::create_directory(folder / "Output");
  std::ofstream(folder / "Output" / "b.png") << "an old tile";
  ASSERT_EQ(::chmod((folder / "Output" / "b.png").c_str(), 0444), 0);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.boxes,
              std::vector<std::string>{" Error:|1 of 3 files could not be written to the Output "
                                       "Directory   \\n\\n" +
                                       (folder / "Output").string() +
                                       "/\\n\\nb.png\\nThe file is read-only."});
    EXPECT_NE(run.out.find("1 of 3 files could not be written: b.png - The file is read-only.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    std::ifstream old(folder / "Output" / "b.png");
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "an old tile");
  }
}

// An old tile that another program holds open (no delete sharing: a lock of the kind the
// file handles take) is tried again for about 3 s: a hold that ends 2.5 s after the start
// of the run, while the tile waits, lets it be replaced; one that outlasts the tries fails
// that tile only, named with the system's reason.
TEST_F(ConverterTest, AnOldTileHeldOpenIsReplacedOnceItIsLetGo) {
  for (const char* name : {"a.png", "b.png"})
    WritePng(folder / "Input" / name, Noise(6, 5, 3), false);
  Picture tile;
  struct Case {
    const char* threads;
    int holdMs;  // 0: for the whole run
  } cases[] = {{"PLENWICK_THREADS=1", 2500}, {"", 2500}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.threads) + " " + std::to_string(c.holdMs));
    environment = c.threads;
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    fs::create_directory(folder / "Output");
    std::ofstream(folder / "Output" / "a.png") << "an old tile";
    const int held = ::open((folder / "Output" / "a.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    std::thread release;
    if (c.holdMs > 0)
      release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
        ::close(held);
      });
    const RunResult run = Convert();
    if (c.holdMs > 0) {
      release.join();
      EXPECT_EQ(run.exitCode, 0) << run.out;
      EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
      ASSERT_TRUE(ReadPng(folder / "Output" / "a.png", &tile));
      EXPECT_EQ(tile.pixels, ExpectedTile(Noise(6, 5, 3)).pixels);
    } else {
      ::close(held);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.boxes, std::vector<std::string>{
                               " Error:|1 of 2 files could not be written to the Output "
                               "Directory   \\n\\n" +
                               (folder / "Output").string() + "/\\n\\na.png\\nAccess is denied."});
      EXPECT_FALSE(ReadPng(folder / "Output" / "a.png", &tile)) << "the old tile was replaced";
    }
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.png", "b.png"})) << "no .partial is left";
  }
}

// A FIFO, a socket or a device named like a picture is refused at once: the run ends on
// it with the load error, as for any file that is no picture, and never hangs.
TEST_F(ConverterTest, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((folder / "Input" / "pipe.png").c_str(), 0600), 0);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.boxes.size(), 1u);
    const std::string want =
        "Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\\n\\n" +
        (folder / "Input" / "pipe.png").string() + "\\n";
    EXPECT_EQ(run.boxes[0].rfind(want, 0), 0u) << run.boxes[0];
  }
}

// Temporary files of earlier runs (our pattern exactly, not written for a while) go at
// start, links removed themselves; a fresh one (another instance's, being written) and
// anything else in Output stay.
TEST_F(ConverterTest, TemporaryFilesOfEarlierRunsAreRemovedAndLinksNotFollowed) {
  WritePng(folder / "Input" / "a.png", Noise(4, 4, 1), false);
  const fs::path out = folder / "Output";
  fs::create_directory(out);
  std::ofstream(folder / "victim.txt") << "keep me";
  std::ofstream(out / ".plenwick-0123456789abcdef.partial") << "left by a crash";
  fs::create_symlink(folder / "victim.txt", out / ".plenwick-fedcba9876543210.partial");
  std::ofstream(out / ".plenwick-00000000000000ff.partial") << "another run, writing now";
  std::ofstream(out / ".plenwick-mine.partial") << "not ours";
  std::ofstream(out / "notes.partial") << "not ours";
  // An hour old: the entries themselves, the link rather than what it points at.
  const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const char* stale :
       {".plenwick-0123456789abcdef.partial", ".plenwick-fedcba9876543210.partial",
        ".plenwick-mine.partial", "notes.partial"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (out / stale).c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0)
        << stale;
  const RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(OutputNames(),
            (std::vector<std::string>{".plenwick-00000000000000ff.partial",
                                      ".plenwick-mine.partial", "a.png", "notes.partial"}));
  std::ifstream victim(folder / "victim.txt");
  std::string text;
  std::getline(victim, text);
  EXPECT_EQ(text, "keep me");
}

// A PNG whose header declares this size, with no image data: refused from the header, or
// it fails later as damaged.
std::vector<uint8_t> PngHeaderOnly(uint32_t w, uint32_t h) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) f.push_back(uint8_t(v >> s));
  for (uint8_t b : {8, 2, 0, 0, 0, 0, 0, 0, 0}) f.push_back(b);  // RGB; a CRC nobody reaches
  return f;
}

// One rule for the largest picture that can be tiled: the tile must be savable (sides up
// to 65535, 2^28 pixels) and hold its rows in the row table (32768). Pictures past it are
// refused from their header with a message that says so; those at it are converted.
TEST_F(ConverterTest, TheSizeLimitIsCheckedFromTheHeader) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: a real picture of the size
    int32_t w, h;
    bool fits;
  } cases[] = {
      {"widest", {}, 32767, 1, true},
      {"tallest", {}, 1, 16384, true},
      {"too wide", {}, 32768, 1, false},
      {"too tall", {}, 1, 16385, false},
      {"too many pixels", PngHeaderOnly(8192, 8193), 8192, 8193, false},
      {"gif screen",
       {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x9C, 0x70, 0x17, 0x80, 0, 0, 0, 0,    0, 0, 0,  0,
        0,   0,   ',', 0,   0,   0,   0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1, 0, ';'},
       40000,
       6000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder / "Input");
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    fs::create_directory(folder / "Input");
    const fs::path input = folder / "Input" / "p.png";
    if (c.file.empty()) {
      WritePng(input, Noise(c.w, c.h, 3), false);
    } else {
      std::ofstream(input, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    }
    const RunResult run = Convert();
    if (c.fits) {
      EXPECT_EQ(run.exitCode, 0);
      Picture tile;
      ASSERT_TRUE(ReadPng(folder / "Output" / "p.png", &tile));
      EXPECT_EQ(tile.width, 2 * c.w);
      EXPECT_EQ(tile.height, 2 * c.h);
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(OutputNames().empty());
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_EQ(
          run.boxes[0],
          "Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\\n\\n" +
              input.string() + "\\nThe picture is too large (" + std::to_string(c.w) + " x " +
              std::to_string(c.h) + " pixels).");
    }
  }
  EXPECT_TRUE(TileFits(8192, 8192));
  EXPECT_FALSE(TileFits(0, 5));
}

// The program's folder: any length works; when it cannot be known nothing is converted,
// rather than taking the root or the current folder.
TEST_F(ConverterTest, TheProgramsFolderOfAnyLengthOrNone) {
  WritePng(folder / "Input" / "a.png", Noise(4, 4, 1), false);
  environment = "CONVERTER_PROGRAM=Plenwick";
  RunResult run = Convert();
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0],
            " Error:|The program's own folder could not be found   \\n\\nProcess Break...");
  EXPECT_TRUE(OutputNames().empty());

  // Deeper than one path may name at once: made, filled and read one folder at a time.
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  std::string deep = root.string();
  const std::string step(200, 'd');
  for (int i = 0; i < 24; ++i) {
    ASSERT_EQ(::mkdirat(at, step.c_str(), 0700), 0);
    const int next = ::openat(at, step.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
    deep += "/" + step;
  }
  ASSERT_GT(deep.size(), 4096u);
  ASSERT_EQ(::mkdirat(at, "Input", 0700), 0);
  const fs::path small = root / "a.png";
  WritePng(small, Noise(4, 4, 1), false);
  std::ifstream in(small, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int file = ::openat(at, "Input/a.png", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(file);
  environment = "";
  folder = deep;
  run = Convert(0, 0, "cat >/dev/null");  // the shell cannot name a log file that deep
  EXPECT_EQ(run.exitCode, 0);
  struct stat info;
  EXPECT_EQ(::fstatat(at, "Output/a.png", &info, 0), 0) << "the tile is missing";
  EXPECT_GT(info.st_size, 0);
  ::close(at);
}

// On a terminal the log and a box share the screen: the box starts on a line of its own.
// The program itself, on a terminal that script(1) gives it, its box printed there.
TEST_F(ConverterTest, ABoxOnTheTerminalStartsOnALineOfItsOwn) {
  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "script(1) is not installed";
  WritePng(folder / "Input" / "a.png", Noise(4, 4, 1), false);
  std::ofstream(folder / "Input" / "b.png") << "not a picture";
  fs::copy_file(CONVERTER_PROGRAM, folder / "Plenwick");
  const std::string command =
      "cd '" + folder.string() +
      "' && timeout -s KILL 120 script -qec 'env -u DISPLAY -u WAYLAND_DISPLAY ./Plenwick' "
      "/dev/null </dev/null >terminal.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << "the run ended on an error";
  std::ifstream in(folder / "terminal.txt", std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t box = shown.find("Process Runtime Error");
  ASSERT_NE(box, std::string::npos) << shown;
  ASSERT_GT(box, 0u);
  EXPECT_EQ(shown[box - 1], '\n') << shown;
}

// ---- What a tile keeps of its picture --------------------------------------------------

std::string FileBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The chunks between a tile's header and its palette or image data, which are where the
// tile carries its picture's; empty, with a failure, when the tile is not one of ours.
std::vector<std::string> CarriedChunks(const fs::path& tile) {
  const std::vector<std::string> chunks = chunkfiles::Chunks(FileBytes(tile));
  const auto type = [](const std::string& c) { return c.substr(4, 4); };
  EXPECT_GE(chunks.size(), 3u) << tile;
  if (chunks.size() < 3) return {};
  EXPECT_EQ(type(chunks.front()), "IHDR");
  EXPECT_EQ(type(chunks.back()), "IEND");
  size_t i = 1;
  std::vector<std::string> carried;
  while (i < chunks.size() && type(chunks[i]) != "PLTE" && type(chunks[i]) != "IDAT")
    carried.push_back(chunks[i++]);
  // Behind them the writer's own: a palette, the image data, the end.
  for (; i + 1 < chunks.size(); ++i)
    EXPECT_TRUE(type(chunks[i]) == "PLTE" || type(chunks[i]) == "IDAT") << type(chunks[i]);
  return carried;
}

// The names of chunks, for a readable failure.
std::string ChunkTypes(const std::vector<std::string>& chunks) {
  std::string types;
  for (const std::string& c : chunks) types += c.substr(4, 4) + " ";
  return types;
}

// A tile keeps, byte for byte and in its picture's order, the chunks that describe its
// pixels and content and stay true for it, as the image library read them; every other
// chunk, and every one the library refused, stays behind. On one thread and on all.
TEST_F(ConverterTest, TilesKeepTheirPicturesColourSpaceDensityAndText) {
  using namespace chunkfiles;
  const std::string nul(1, '\0');
  const std::string profile = iCCP("Wide Monitor", IccProfile("RGB ", 1.8));
  const std::string greyProfile = iCCP("Grey", IccProfile("GRAY", 2.2));
  const std::string density = pHYs(11811, 11811, 1);  // 300 dpi
  const std::string copyright = tEXt("Copyright", "(c) 2026 Studio Lhota");
  const std::string description = zTXt("Description", "A lake at dawn, mist on the water.");
  const std::string author =
      iTXt("Author", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m-Dvo\xC5\x99\xC3\xA1k", false);
  const std::string authorPacked =
      iTXt("Author", "\xE5\x90\x89\xE7\x94\xB0 \xE8\x8A\xB1\xE5\xAD\x90", true);
  const std::string stamp = Chunk("tIME", Be16(2026) + "\x01\x02\x03\x04\x05");
  const std::string gamma = gAMA(50000);
  const std::string adobe = cHRM({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
  const std::string srgb = Chunk("sRGB", nul);
  const std::string srgbGamma = gAMA(45455);
  const std::string srgbPrimaries = cHRM({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
  const std::string fiveSixFive = Chunk("sBIT", "\x05\x06\x05");
  const std::string codePoints = Chunk("cICP", std::string("\x09\x10", 2) + nul + "\x01");
  struct Case {
    const char* name;
    PngPlan plan;
    std::vector<std::string> kept;
  };
  const auto rgb = [](std::vector<std::string> before, std::vector<std::string> after = {}) {
    PngPlan plan;
    plan.before = std::move(before);
    plan.after = std::move(after);
    return plan;
  };
  const auto typed = [](int colourType, int depth, std::vector<std::string> before,
                        std::vector<std::string> afterPalette = {},
                        std::vector<std::string> after = {}) {
    PngPlan plan;
    plan.colourType = colourType;
    plan.depth = depth;
    plan.before = std::move(before);
    plan.afterPalette = std::move(afterPalette);
    plan.after = std::move(after);
    return plan;
  };
  const std::vector<Case> cases = {
      // Each kind; text after the image data comes before the tile's, in the same order.
      {"monitor.png",
       rgb({profile, density, stamp, copyright, description}, {author, authorPacked}),
       {profile, density, copyright, description, author, authorPacked}},
      {"gamma.png", rgb({gamma, adobe}), {gamma, adobe}},
      {"srgb.png", rgb({srgb, srgbGamma, srgbPrimaries}), {srgb, srgbGamma, srgbPrimaries}},
      {"code points.png", rgb({codePoints}), {codePoints}},
      {"significant bits.png", rgb({fiveSixFive}), {fiveSixFive}},
      // A palette picture: its bKGD is an index into a palette the tile need not keep;
      // the time and the Exif data describe the source file.
      {"palette.png",
       typed(3, 8, {fiveSixFive, gamma},
             {Chunk("bKGD", "\x03"), stamp, Chunk("eXIf", "MM" + nul + "*")}),
       {fiveSixFive, gamma}},
      // Profiles the library refuses: a stream that is no zlib stream, a header that is
      // no ICC profile's, a grey profile on a colour picture.
      {"bad stream.png",
       rgb({Chunk("iCCP", "Broken" + nul + nul + "not a zlib stream"), density}),
       {density}},
      {"bad header.png", rgb({iCCP("Odd", IccProfile("RGB ", 1.8, false)), density}), {density}},
      {"grey profile.png", rgb({greyProfile, density}), {density}},
      // A grey picture's own grey profile is right for it, not for its colour tile.
      {"grey.png", typed(0, 8, {greyProfile, gamma}), {gamma}},
      // An sRGB before an iCCP, or two gAMA: the library drops the whole colour
      // description, and so does the tile.
      {"srgb then profile.png", rgb({srgb, profile, density}), {density}},
      // An sRGB after an iCCP the library keeps beside it; the tile keeps the profile only.
      {"profile then srgb.png", rgb({profile, srgb}), {profile}},
      {"two gammas.png", rgb({gamma, gAMA(60000), adobe}), {}},
      // A gAMA that contradicts sRGB: the library keeps sRGB's.
      {"gamma against srgb.png", rgb({srgb, gamma}), {srgb}},
      // Two densities or two code points: the first.
      {"two densities.png", rgb({density, pHYs(2835, 2835, 1)}), {density}},
      {"two code points.png",
       rgb({codePoints, Chunk("cICP", "\x01\x0d" + nul + "\x01")}),
       {codePoints}},
      {"code points of a matrix.png", rgb({Chunk("cICP", "\x01\x0d\x01\x01")}), {}},
      // sBIT that does not fit a tile of 8-bit RGB: an alpha channel, 16-bit samples.
      {"alpha bits.png", typed(6, 8, {Chunk("sBIT", "\x05\x06\x05\x08")}), {}},
      {"deep bits.png", typed(2, 16, {Chunk("sBIT", "\x0c\x0c\x0c")}), {}},
      // Damaged chunks (a bad CRC, text that does not inflate), and colour chunks where the
      // format does not allow them (after the palette, after the image data).
      {"damaged.png",
       rgb({Chunk("tEXt", "Title" + nul + "lost", true), copyright,
            Chunk("gAMA", Be32(50000), true),
            Chunk("zTXt", "Comment" + nul + nul + "not deflated")}),
       {copyright}},
      {"out of place.png",
       typed(3, 8, {}, {gamma, adobe, density}, {pHYs(2835, 2835, 1)}),
       {density}},
  };
  for (const Case& c : cases) WriteBytes(folder / "Input" / c.name, PngFile(c.plan));
  std::vector<std::string> tiles[2];
  for (int pass = 0; pass < 2; ++pass) {
    environment = kThreadSettings[pass];
    SCOPED_TRACE(environment);
    fs::remove_all(folder / "Output");
    const RunResult run = Convert();
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("not copied"), std::string::npos) << run.out;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::vector<std::string> carried = CarriedChunks(folder / "Output" / c.name);
      EXPECT_EQ(carried, c.kept) << "kept: " << ChunkTypes(carried)
                                 << " want: " << ChunkTypes(c.kept);
      Picture tile;
      EXPECT_TRUE(ReadPng(folder / "Output" / c.name, &tile));
      EXPECT_EQ(tile.width, 2 * c.plan.width);
      tiles[pass].push_back(FileBytes(folder / "Output" / c.name));
    }
  }
  EXPECT_TRUE(tiles[0] == tiles[1]) << "the tiles differ between one thread and all";
}

// The tile of a picture from a calibrated monitor, read back by the image library: the same
// profile, inflated, the density of 300 dpi and the text, keywords and words.
TEST_F(ConverterTest, TheImageLibraryReadsTheTilesProfileDensityAndText) {
  using namespace chunkfiles;
  const std::string monitor = IccProfile("RGB ", 1.8);
  const std::string author = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m";
  PngPlan plan;
  plan.before = {iCCP("Wide Monitor", monitor), pHYs(11811, 11811, 1),
                 tEXt("Copyright", "(c) 2026 Studio Lhota"),
                 zTXt("Description", "A lake at dawn.")};
  plan.after = {iTXt("Author", author, true)};
  WriteBytes(folder / "Input" / "monitor.png", PngFile(plan));
  ASSERT_EQ(Convert().exitCode, 0);

  std::FILE* file = std::fopen((folder / "Output" / "monitor.png").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0) << "the tile is not a PNG the library reads";
  png_init_io(png, file);
  png_read_info(png, info);
  png_charp name = nullptr;
  int method = -1;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  ASSERT_TRUE(png_get_iCCP(png, info, &name, &method, &profile, &length));
  EXPECT_STREQ(name, "Wide Monitor");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile), length), monitor);
  png_uint_32 x = 0, y = 0;
  int unit = -1;
  ASSERT_TRUE(png_get_pHYs(png, info, &x, &y, &unit));
  EXPECT_EQ(x, 11811u);
  EXPECT_EQ(y, 11811u);
  EXPECT_EQ(unit, PNG_RESOLUTION_METER);
  png_textp text = nullptr;
  const int count = png_get_text(png, info, &text, nullptr);
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i)
    words.push_back(std::string(text[i].key) + "=" +
                    std::string(text[i].text, text[i].compression >= 1 ? text[i].itxt_length
                                                                       : text[i].text_length));
  EXPECT_EQ(words, (std::vector<std::string>{"Copyright=(c) 2026 Studio Lhota",
                                             "Description=A lake at dawn.", "Author=" + author}));
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
}

// A profile or text whose data is larger than 16 MB stays behind, and the run says so once,
// naming the first picture; one of exactly 16 MB is kept.
TEST_F(ConverterTest, AChunkLargerThan16MegabytesIsLeftOutAndSaidOnce) {
  using namespace chunkfiles;
  const size_t bound = size_t(16) << 20;
  const std::string copyright = tEXt("Copyright", "(c) 2026 Studio Lhota");
  // tEXt data: "Comment", its terminator and the words.
  const std::string atBound = tEXt("Comment", std::string(bound - 8, 'a'));
  const std::string pastBound = tEXt("Comment", std::string(bound - 7, 'b'));
  PngPlan plan;
  plan.before = {copyright, atBound};
  WriteBytes(folder / "Input" / "at the bound.png", PngFile(plan));
  plan.before = {copyright, pastBound};
  WriteBytes(folder / "Input" / "past the bound.png", PngFile(plan));
  WriteBytes(folder / "Input" / "past it too.png", PngFile(plan));
  const std::vector<std::string> order = ListingOrder();
  std::string first;
  for (const std::string& n : order)
    if (n != "at the bound.png") {
      first = n;
      break;
    }
  const RunResult run = Convert();
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(CarriedChunks(folder / "Output" / "at the bound.png"),
            (std::vector<std::string>{copyright, atBound}));
  EXPECT_EQ(CarriedChunks(folder / "Output" / "past the bound.png"),
            std::vector<std::string>{copyright});
  EXPECT_EQ(CarriedChunks(folder / "Output" / "past it too.png"),
            std::vector<std::string>{copyright});
  const std::string line =
      "Text or colour profiles larger than 16 MB were not copied to 2 tiles, the first: " + first;
  const size_t at = run.out.find(line);
  EXPECT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("not copied", at + line.size()), std::string::npos)
      << "said more than once: " << run.out;
}

// ---- Every core ---------------------------------------------------------------------

// The pipeline writes the very bytes the sequential converter writes.
TEST_F(ConverterTest, TheSameBytesWithOneThreadAndWithAll) {
  for (int i = 0; i < 24; ++i)
    WritePng(folder / "Input" / ("p" + std::to_string(i) + ".png"),
             Noise(17 + 13 * i, 9 + 7 * i, uint32_t(i)), i % 3 == 0);
  // Pictures that carry a profile, a density and text, in colour, palette and alpha.
  for (int i = 0; i < 6; ++i) {
    using namespace chunkfiles;
    PngPlan plan;
    plan.width = 100 + 61 * i;
    plan.height = 50 + 37 * i;
    plan.colourType = i % 3 == 0 ? 2 : i % 3 == 1 ? 3 : 6;
    plan.before = {iCCP("Monitor " + std::to_string(i), IccProfile("RGB ", 1.6 + 0.1 * i)),
                   pHYs(2835 * uint32_t(i + 1), 2835, 1),
                   tEXt("Copyright", "Studio " + std::to_string(i))};
    plan.after = {zTXt("Comment", std::string(size_t(1000 * i), 'c'))};
    WriteBytes(folder / "Input" / ("c" + std::to_string(i) + ".png"), PngFile(plan));
  }
  std::vector<std::string> files[2];
  for (int pass = 0; pass < 2; ++pass) {
    environment = kThreadSettings[pass];
    fs::remove_all(folder / "Output");
    ASSERT_EQ(Convert().exitCode, 0);
    for (const std::string& n : OutputNames()) {
      std::ifstream f(folder / "Output" / n, std::ios::binary);
      files[pass].push_back(
          n + ":" +
          std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    }
  }
  EXPECT_EQ(files[0].size(), 30u);
  EXPECT_TRUE(files[0] == files[1]) << "the tiles differ between one thread and all";
}

// The first picture that cannot be read ends the run after exactly the files listed
// before it, even when workers had already made later tiles.
TEST_F(ConverterTest, TheFirstUnreadablePictureEndsTheRunInFileOrder) {
  for (int i = 0; i < 60; ++i)
    WritePng(folder / "Input" / ("p" + std::to_string(i) + ".png"), Noise(8, 8, uint32_t(i)),
             false);
  std::ofstream(folder / "Input" / "damaged.png") << "\x89PNG\r\n\x1a\n truncated";
  const std::vector<std::string> order = ListingOrder();
  std::vector<std::string> want;
  for (const std::string& n : order) {
    if (n == "damaged.png") break;
    want.push_back(n);
  }
  std::sort(want.begin(), want.end());
  for (const char* threads : {"PLENWICK_THREADS=1", "PLENWICK_THREADS=2", ""}) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(OutputNames(), want);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(
        run.boxes[0],
        "Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\\n\\n" +
            (folder / "Input" / "damaged.png").string() +
            "\\nThe file is damaged or is not a picture of a kind this program reads.");
  }
}

// Names Windows keeps for devices are ordinary files here and are converted; what is no
// disk file (a device, a FIFO) is refused before any read, with one sentence on both roads.
TEST_F(ConverterTest, OnlyDiskFilesAreReadAndDeviceNamesAreFilesHere) {
  const std::vector<std::string> names = {"COM1.png", "NUL.png", "aux .png", "lpt9.png"};
  for (size_t i = 0; i < names.size(); ++i)
    WritePng(folder / "Input" / names[i], Noise(3, 2, uint32_t(i)), false);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    fs::remove_all(folder / "Output");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.boxes.empty());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(OutputNames(), want);
  }

  fs::remove_all(folder / "Input");
  fs::create_directory(folder / "Input");
  fs::create_symlink("/dev/null", folder / "Input" / "null.png");
  ASSERT_EQ(::mkfifo((folder / "Input" / "pipe.png").c_str(), 0600), 0);
  for (const char* device : {"null.png", "pipe.png"}) {
    const fs::path other =
        folder / "Input" / (device == std::string("null.png") ? "pipe.png" : "null.png");
    fs::rename(other, folder / "aside");
    for (const char* threads : kThreadSettings) {
      SCOPED_TRACE(std::string(device) + " " + threads);
      environment = threads;
      fs::remove(folder / "boxes.txt");
      const RunResult run = Convert();
      EXPECT_EQ(run.exitCode, 1);
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_EQ(
          run.boxes[0],
          "Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\\n\\n" +
              (folder / "Input" / device).string() + "\\nThe file is not a regular file.");
    }
    fs::rename(folder / "aside", other);
  }
}

// The program's folder in a drive's form (here "C:" is a folder of the current one), past
// the 259 characters of a plain path: every path the run makes takes the extended form,
// and the run converts, creates Output, sweeps it and reports as with a short folder,
// showing the plain path.
TEST_F(ConverterTest, AProgramFolderPastThePlainLimitInADrivesForm) {
  std::string drive = "C:";
  while (drive.size() < 300) drive += "/" + std::string(60, 'd');
  fs::create_directories(root / drive / "Input");
  folder = root / drive;
  std::string program;
  for (char c : drive + "/Plenwick") program += c == '/' ? '\\' : c;
  WritePng(folder / "Input" / "a.png", Noise(4, 3, 1), false);
  WritePng(folder / "Input" / "b.png", Noise(3, 5, 2), false);
  char* start = ::getcwd(nullptr, 0);
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(::chdir(root.c_str()), 0);
  const fs::path stale = folder / "Output" / ".plenwick-0123456789abcdef.partial";
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = std::string(threads) + " CONVERTER_PROGRAM='" + program + "'";
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.png", "b.png"}));
    Picture tile;
    ASSERT_TRUE(ReadPng(folder / "Output" / "b.png", &tile));
    EXPECT_EQ(tile.pixels, ExpectedTile(Noise(3, 5, 2)).pixels);
    // The next run finds Output there, with a temporary file a crash left an hour ago.
    std::ofstream(stale) << "left by a crash";
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), hourAgo, 0), 0);
  }
  std::ofstream(folder / "Input" / "bad.png") << "not a picture";
  fs::remove(folder / "boxes.txt");
  const RunResult run = Convert();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].rfind("Process Runtime Error|BaseSPR : Load : JPG, GIF, PNG or BMP "
                               "Resource Not Found\\n\\n" +
                                   drive + "/Input/bad.png\\n",
                               0),
            0u)
      << run.boxes[0];
  EXPECT_EQ(::chdir(start), 0);
  std::free(start);
}

// The converter within what the machine gives: each run is the whole program under one
// limit, in a child of its own.
class Limits : public ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a converter built with ThreadSanitizer counts the sanitizer's own threads "
                    "and shadow memory against each limit";
#endif
  }
  // A group of controller with one setting (v1File on a cgroup v1 hierarchy, v2File on the
  // unified one), for the test's runs; "" when this machine does not let the test make one,
  // with why it cannot added to unmade (the test then reports itself skipped).
  std::string MakeCgroup(const std::string& controller, const std::string& v1File,
                         const std::string& v2File, const std::string& value) {
    const std::string name =
        "plenwick-limits-" + std::to_string(getpid()) + "-" + std::to_string(groups.size());
    auto fail = [&](const std::string& why) {
      unmade += (unmade.empty() ? "" : "; ") + controller + ": " + why;
      return std::string();
    };
    auto make = [&](const std::string& group, const std::string& file) {
      if (::mkdir(group.c_str(), 0755) != 0)
        return fail("cannot make " + group + " (" + std::strerror(errno) + ")");
      groups.push_back(group);
      std::ofstream setting(group + "/" + file);
      setting << value << std::flush;
      if (!setting) return fail("cannot write " + group + "/" + file);
      return group;
    };
    struct stat info;
    if (::stat(("/sys/fs/cgroup/" + controller).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      return make("/sys/fs/cgroup/" + controller + "/" + name, v1File);
    // The unified hierarchy: at the mount point itself, or beside v1 ones (hybrid). The
    // controller must be given to the children of the root first.
    for (const std::string root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
      std::ifstream controllers(root + "/cgroup.controllers");
      std::string word;
      bool offered = false;
      while (controllers >> word) offered = offered || word == controller;
      if (!offered) continue;
      std::ofstream subtree(root + "/cgroup.subtree_control");
      subtree << "+" << controller << std::flush;
      if (!subtree) return fail("cannot give it to " + root + "'s children");
      return make(root + "/" + name, v2File);
    }
    return fail("no cgroup v1 or v2 hierarchy offers it here");
  }
  // Runs the driver (and nothing else) inside group.
  static std::string InGroup(const std::string& group) {
    return "bash -c 'echo $$ >" + group + "/cgroup.procs && exec \"$0\" \"$@\"'";
  }
  void TearDown() override {
    for (const std::string& group : groups) ::rmdir(group.c_str());
    ConverterTest::TearDown();
  }
  std::vector<std::string> groups;
  std::string unmade;  // the groups this machine would not give, and why

  // The tiles the sequential converter makes of Input, which every run under a limit must
  // write too.
  std::vector<std::string> SequentialTiles(size_t count) {
    environment = "PLENWICK_THREADS=1";
    const RunResult run = Convert();
    environment = "";
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::vector<std::string> tiles = Tiles();
    EXPECT_EQ(tiles.size(), count);
    return tiles;
  }
  // A run of the whole converter under limit (a wrapper command), into an empty Output.
  RunResult RunUnder(const std::string& limit) {
    wrapper = limit;
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    return Convert();
  }
  // The run succeeded and wrote the sequential converter's tiles.
  void ExpectTheSequentialTiles(const RunResult& run, const std::vector<std::string>& expected) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
    EXPECT_TRUE(Tiles() == expected) << "the tiles differ from the sequential converter's";
  }

  // The tiles of Output as name:bytes, in name order.
  std::vector<std::string> Tiles() {
    std::vector<std::string> tiles;
    for (const std::string& n : OutputNames()) {
      std::ifstream f(folder / "Output" / n, std::ios::binary);
      tiles.push_back(
          n + ":" +
          std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    }
    return tiles;
  }
};

// Too few descriptors or threads make fewer workers, never a failed picture: every file is
// converted, to the bytes the sequential converter writes, and the run succeeds. With no
// thread even for the program's own work the run ends with the framework's error, never an
// abort.
TEST_F(Limits, FewDescriptorsOrThreadsConvertEveryPicture) {
  // Large enough that the workers' reads overlap.
  for (int i = 0; i < 12; ++i)
    WritePng(folder / "Input" / ("p" + std::to_string(i) + ".png"),
             Noise(600 - 20 * i, 400, uint32_t(i)), i % 2 == 0);
  const std::vector<std::string> expected = SequentialTiles(12);
  ASSERT_FALSE(HasFailure());
  struct Case {
    const char* what;
    std::string wrapper;  // empty: the limit cannot be set here
    bool convertsAll;
  } cases[] = {{"8 descriptors", "prlimit --nofile=8:8", true},
               {"4 tasks", "", true},
               {"3 tasks", "", false}};
  for (Case& c : cases) {
    if (!c.wrapper.empty()) continue;
    const std::string tasks = MakeCgroup("pids", "pids.max", "pids.max", c.convertsAll ? "4" : "3");
    if (!tasks.empty()) c.wrapper = InGroup(tasks);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wrapper.empty()) continue;  // said below
    const RunResult run = RunUnder(c.wrapper);
    if (!c.convertsAll) {
      EXPECT_EQ(run.exitCode, 1) << run.out;
      ASSERT_EQ(run.boxes.size(), 1u) << run.out;
      EXPECT_EQ(run.boxes[0], "Process Runtime Error|The process thread could not be started.");
      continue;
    }
    ExpectTheSequentialTiles(run, expected);
  }
  if (!unmade.empty()) GTEST_SKIP() << "the task limits were not run: " << unmade;
}

// A tile past the file-size limit is a tile that could not be written: counted and
// reported, its temporary file removed, the run ending by itself (no SIGXFSZ).
TEST_F(Limits, AWritePastTheFileSizeLimitFailsThatTileOnly) {
  WritePng(folder / "Input" / "big.png", Noise(200, 200, 1), false);  // a tile of ~480 KB
  WritePng(folder / "Input" / "small.png", Noise(8, 8, 2), false);
  for (const char* threads : kThreadSettings) {
    SCOPED_TRACE(threads);
    environment = threads;
    wrapper = "prlimit --fsize=262144";
    fs::remove_all(folder / "Output");
    fs::remove(folder / "boxes.txt");
    const RunResult run = Convert();
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.boxes.size(), 1u);
    // The box and the log name the file and say why.
    EXPECT_EQ(run.boxes[0],
              " Error:|1 of 2 files could not be written to the Output Directory   \\n\\n" +
                  (folder / "Output").string() +
                  "/\\n\\nbig.png\\nThe file size exceeds the limit allowed and cannot be saved.");
    EXPECT_NE(run.out.find("\n1 of 2 files could not be written: big.png - The file size exceeds "
                           "the limit allowed and cannot be saved.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(OutputNames(), std::vector<std::string>{"small.png"}) << "no .partial is left";
  }
}

// Under a memory limit in which one thread converts a folder, every core converts it too,
// to the same bytes: the pipeline takes its budget from the limit, never from the machine.
TEST_F(Limits, EveryCoreConvertsWithinAMemoryLimit) {
  // Incompressible 3000 x 3000 pictures: each tile is 108 MB of pixels that stay 108 MB.
  std::vector<std::thread> writers;
  for (int i = 0; i < 12; ++i)
    writers.emplace_back([this, i] {
      std::mt19937 rng{uint32_t(i)};
      std::vector<uint8_t> rgb(size_t(3000) * 3000 * 3);
      for (size_t k = 0; k < rgb.size(); k += 4) {
        const uint32_t r = rng();
        for (size_t b = 0; b < 4 && k + b < rgb.size(); ++b) rgb[k + b] = uint8_t(r >> (8 * b));
      }
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = image.height = 3000;
      image.format = PNG_FORMAT_RGB;
      image.flags = PNG_IMAGE_FLAG_FAST;
      const fs::path path = folder / "Input" / ("n" + std::to_string(i) + ".png");
      EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
    });
  for (std::thread& writer : writers) writer.join();
  const std::vector<std::string> expected = SequentialTiles(12);
  ASSERT_FALSE(HasFailure());
  struct Case {
    const char* what;
    std::string wrapper;
  } cases[] = {{"a 1 GB memory cgroup", ""}, {"1.2 GB of addresses", "prlimit --as=1228800000"}};
  const std::string memory =
      MakeCgroup("memory", "memory.limit_in_bytes", "memory.max", "1073741824");
  if (!memory.empty()) cases[0].wrapper = InGroup(memory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wrapper.empty()) continue;  // said below
    ExpectTheSequentialTiles(RunUnder(c.wrapper), expected);
  }
  if (!unmade.empty()) GTEST_SKIP() << "the memory group was not run: " << unmade;
}

}  // namespace
