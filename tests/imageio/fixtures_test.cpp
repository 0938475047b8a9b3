// Real pictures from outside: the PNG conformance suite and a GIF test suite with the
// expected first frames. The folder comes from scripts/fetch_fixtures.sh, which
// scripts/setup.sh runs; without it these tests report themselves skipped.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imageio/imageio.h"
#include "tests/imageio/test_files.h"

namespace fs = std::filesystem;

namespace {

fs::path Fixtures() { return fs::path(PLENWICK_FIXTURES); }

class Fixtures_ : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Fixtures() / "complete"))
      GTEST_SKIP() << "external fixtures not unpacked in " << Fixtures()
                   << " (scripts/setup.sh unpacks them)";
    AcquireGdiplus();
  }
  void TearDown() override {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    while (SessionCount > 0) ReleaseGdiplus();
  }

  // The decoded picture as ARGB rows, or empty when the load fails.
  static std::vector<Pixel> Load(const fs::path& path, int32_t* w = nullptr, int32_t* h = nullptr) {
    std::vector<Pixel> out;
    if (LoadCurrentBitmap(path.wstring().c_str(), 0) != 1) return out;
    if (LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 1) return out;
    for (int32_t y = 0; y < PixelLock.Height; ++y) {
      const Pixel* row =
          reinterpret_cast<const Pixel*>(PixelLock.Scan0 + ptrdiff_t(y) * PixelLock.Stride);
      out.insert(out.end(), row, row + PixelLock.Width);
    }
    if (w) *w = PixelLock.Width;
    if (h) *h = PixelLock.Height;
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    return out;
  }
};
using PngSuite = Fixtures_;
using GifSuite = Fixtures_;

std::vector<fs::path> Files(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(PngSuite, DecodesEveryValidFileAndRefusesTheCorruptOnes) {
  int valid = 0, corrupt = 0;
  for (auto& dir : fs::directory_iterator(Fixtures() / "pngsuite")) {
    for (const fs::path& f : Files(dir.path(), ".png")) {
      std::string name = f.filename().string();
      int32_t w = 0, h = 0;
      std::vector<Pixel> pixels = Load(f, &w, &h);
      if (name[0] == 'x') {
        EXPECT_TRUE(pixels.empty()) << name << " is corrupt but loaded";
        ++corrupt;
      } else {
        EXPECT_FALSE(pixels.empty()) << name << " did not load";
        // Sizes 1 to 32 appear in the suite's names of the odd-size files (s01..s40).
        EXPECT_GT(w, 0);
        ++valid;
      }
    }
  }
  EXPECT_GT(valid, 100);
  EXPECT_GT(corrupt, 10);
}

TEST_F(PngSuite, InterlacedFilesMatchTheirPlainTwins) {
  int pairs = 0;
  for (const fs::path& interlaced : Files(Fixtures() / "pngsuite" / "interlacing", ".png")) {
    std::string name = interlaced.filename().string();
    fs::path plain = Fixtures() / "pngsuite" / "basic" / ("basn" + name.substr(4));
    if (!fs::exists(plain)) continue;
    std::vector<Pixel> a = Load(interlaced), b = Load(plain);
    ASSERT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, b) << name;
    ++pairs;
  }
  EXPECT_EQ(pairs, 15);
}

TEST_F(PngSuite, TransparencyAndDepthsComeOutAsArgb) {
  struct Case {
    const char* file;
    int32_t x, y;
    Pixel expected;
  } cases[] = {
      {"basic/basn0g01.png", 0, 0, 0xFFFFFFFF},         // 1-bit grey: white top-left
      {"basic/basn0g16.png", 0, 0, 0xFF000000},         // 16-bit grey scaled to 8 bits
      {"transparency/tbbn0g04.png", 0, 0, 0x00000000},  // grey with tRNS: see-through corner
  };
  for (const Case& c : cases) {
    int32_t w = 0;
    std::vector<Pixel> p = Load(Fixtures() / "pngsuite" / c.file, &w);
    ASSERT_FALSE(p.empty()) << c.file;
    EXPECT_EQ(p[size_t(c.y) * w + c.x] >> 24, c.expected >> 24) << c.file;
    if ((c.expected >> 24) != 0) {
      EXPECT_EQ(p[size_t(c.y) * w + c.x], c.expected) << c.file;
    }
  }
}

std::map<std::string, std::string> ReadConf(const fs::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) {
      eq = line.find(" =");
      if (eq == std::string::npos) continue;
    }
    std::string value = eq + 3 <= line.size() ? line.substr(eq + 3) : "";
    values[section + "." + line.substr(0, eq)] = value;
  }
  return values;
}

// The first frame of every file the suite expects to decode, pixel for pixel.
TEST_F(GifSuite, FirstFramesMatchTheExpectedPixels) {
  fs::path dir = Fixtures() / "gdk-pixbuf" / "gif-test-suite";
  int compared = 0;
  for (const fs::path& conf : Files(dir, ".conf")) {
    auto values = ReadConf(conf);
    std::string frames = values["config.frames"];
    fs::path input = dir / values["config.input"];
    int32_t w = 0, h = 0;
    std::vector<Pixel> pixels = Load(input, &w, &h);
    if (frames.empty()) continue;  // the suite expects nothing particular
    // Files the suite plays as animations image by image; as a still picture, images
    // without a graphic control extension build up one frame.
    if (values["config.force-animation"] == "yes") continue;
    // Where we refuse on purpose: an image whose data is missing altogether is damaged, and
    // giflib reports an LZW stream that runs on with a full code table as a defect.
    std::string name = conf.stem().string();
    if (name == "no-data" || name == "max-codes") {
      EXPECT_TRUE(pixels.empty()) << name;
      continue;
    }
    std::string first = frames.substr(0, frames.find(','));
    std::vector<uint8_t> rgba = testfiles::ReadPath(dir / values[first + ".pixels"]);
    SCOPED_TRACE(conf.filename().string());
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(std::to_string(w), values["config.width"]);
    EXPECT_EQ(std::to_string(h), values["config.height"]);
    if (rgba.size() != pixels.size() * 4) {
      ADD_FAILURE() << "size differs";
      continue;
    }
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* e = &rgba[4 * i];
      Pixel expected = (Pixel(e[3]) << 24) | (Pixel(e[0]) << 16) | (Pixel(e[1]) << 8) | e[2];
      if (e[3] == 0) expected = 0;  // transparent: colour does not matter
      Pixel got = (pixels[i] >> 24) == 0 ? 0 : pixels[i];
      if (got != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    ++compared;
  }
  EXPECT_GT(compared, 50);
}

// Files made to break decoders: whatever they hold, loading must not crash or hang.
TEST_F(GifSuite, DamagedFilesLoadOrFailCleanly) {
  int tried = 0;
  for (const char* sub : {"fail", "randomly-modified"}) {
    fs::path dir = Fixtures() / "gdk-pixbuf" / sub;
    if (!fs::is_directory(dir)) continue;
    for (auto& e : fs::directory_iterator(dir)) {
      Load(e.path());
      ++tried;
    }
  }
  EXPECT_GT(tried, 10);
}

}  // namespace
