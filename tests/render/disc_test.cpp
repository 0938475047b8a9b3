#include "render/disc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/blend.h"
#include "render/disc_plotters.h"
#include "render/surface.h"
#include "render/viewport.h"

namespace {

constexpr SurfaceSlot kSlot = 5;

// A family that records instead of blending: bits 0-7 count the writes to a pixel,
// bits 8-15 hold the last edge coverage, bit 16 marks a span write, bit 17 an edge write
// and bit 18 a coverage outside 0..255.
constexpr Pixel kCount = 0xFFu, kSpan = 1u << 16, kEdge = 1u << 17, kBadCoverage = 1u << 18;
struct Recorder {
  static void Edge(Pixel* p, Pixel, int32_t c) {
    const Pixel flags =
        (*p & (kSpan | kEdge | kBadCoverage)) | kEdge | ((c < 0 || c > 255) ? kBadCoverage : 0u);
    *p = (((*p & kCount) + 1) & kCount) | (Pixel(c & 0xFF) << 8) | flags;
  }
  static void Span(Pixel* first, Pixel, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
      const Pixel v = first[k];
      first[k] = (v & ~kCount) | (((v & kCount) + 1) & kCount) | kSpan;
    }
  }
};

// Draws through the recording family: with DiscMode equal to the disc's mode the
// plotters are not re-chosen.
void DrawRecorded(int32_t a, int32_t b, float r) {
  DiscPlotters = MakeDiscPlotters<Recorder>();
  DiscMode = Mode::Copy;
  DrawDisc(a, b, r, 0, Mode::Copy);
}

std::string Token(Pixel v) {
  if ((v & kCount) == 0) return ".";
  if ((v & kCount) != 1 || (v & kBadCoverage) != 0) return "!" + std::to_string(v & kCount);
  if ((v & kSpan) != 0) return "F";
  return std::to_string((v >> 8) & 0xFF);
}

class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override { DiscMode = -1; }
  void TearDown() override {
    FreeSurface(kSlot);
    DiscMode = -1;
  }

  // A target whose viewport is the whole block; Rows keeps its row addresses so the
  // target can be read after the viewport was narrowed.
  void MakeTarget(int32_t width, int32_t height, Pixel fill = 0) {
    ASSERT_NE(CreateSurface(kSlot, width, height, -1), nullptr);
    width_ = width;
    height_ = height;
    rows_.assign(RowTable, RowTable + height);
    Fill(fill);
  }
  void Fill(Pixel v) {
    for (Pixel* row : rows_) std::fill(row, row + width_, v);
  }
  Pixel& At(int32_t x, int32_t y) { return rows_[y][x]; }
  std::vector<Pixel> Snapshot() const {
    std::vector<Pixel> out;
    for (Pixel* row : rows_) out.insert(out.end(), row, row + width_);
    return out;
  }
  // Tokens of the square of half-size k around (a, b), rows separated by "/", and
  // whether anything outside that square was touched.
  std::string Map(int32_t a, int32_t b, int32_t k) {
    std::ostringstream s;
    for (int32_t y = b - k; y <= b + k; ++y) {
      for (int32_t x = a - k; x <= a + k; ++x) s << (x > a - k ? " " : "") << Token(At(x, y));
      if (y < b + k) s << "/";
    }
    return s.str();
  }
  int32_t Touched() { return TouchedOutside(-width_ - 100, 0, 0); }
  int32_t TouchedOutside(int32_t a, int32_t b, int32_t k) {
    int32_t count = 0;
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x)
        if ((std::abs(x - a) > k || std::abs(y - b) > k) && (At(x, y) & kCount) != 0) ++count;
    return count;
  }

  int32_t width_ = 0, height_ = 0;
  std::vector<Pixel*> rows_;
};

TEST_F(DiscTest, CoverageMapsOfSmallDiscs) {
  struct Case {
    float r;
    int32_t k;
    const char* map;
  };
  const Case cases[] = {
      {0.0f, 0, "0"},
      {0.25f, 0, "127"},
      {0.5f, 0, "255"},
      {0.7f, 1, ". 51 ./51 F 51/. 51 ."},
      {1.0f, 1, "26 127 26/127 F 127/26 127 26"},
      {1.4f, 1, "130 229 130/229 F 229/130 229 130"},
      {1.5f, 2, ". . 0 . ./. 157 F 157 ./0 F F F 0/. 157 F 157 ./. . 0 . ."},
      {2.0f, 2, ". 59 127 59 ./59 F F F 59/127 F F F 127/59 F F F 59/. 59 127 59 ."},
      {3.0f, 3,
       ". . 83 127 83 . ./. 187 F F F 187 ./83 F F F F F 83/127 F F F F F 127/"
       "83 F F F F F 83/. 187 F F F 187 ./. . 83 127 83 . ."},
  };
  MakeTarget(16, 16);
  for (const Case& c : cases) {
    Fill(0);
    DrawRecorded(8, 8, c.r);
    EXPECT_EQ(Map(8, 8, c.k), c.map) << "r = " << c.r;
    EXPECT_EQ(TouchedOutside(8, 8, c.k), 0) << "r = " << c.r;
  }
}

TEST_F(DiscTest, CornerCoverageFollowsTheSquaredRadius) {
  EXPECT_EQ(CornerCoverage(0.575f), 0);
  EXPECT_EQ(CornerCoverage(0.49f), 0);
  EXPECT_EQ(CornerCoverage(1.0f), 26);
  EXPECT_EQ(CornerCoverage(1.4f * 1.4f), 130);
  // Grows with the radius up to 167 just under 1.5.
  int32_t last = 0;
  for (float r = 0.76f; r < 1.5f; r += 0.001f) {
    const int32_t m = CornerCoverage(r * r);
    EXPECT_GE(m, last) << r;
    last = m;
  }
  EXPECT_EQ(last, 167);
}

// Colour 0x80FF8040 over 0xFF204060: (edge pixel at coverage 127, span pixel) per mode.
TEST_F(DiscTest, EachFamilyCombinesEdgeAndInside) {
  struct Case {
    BlendMode mode;
    Pixel edge, span;
  };
  const Case cases[] = {
      {Mode::Copy, 0xBF8E5F50, 0x80FF8040},
      {Mode::Alpha, 0xDF564F58, 0xBF8F6050},
      // clang-format off
      {Mode::Add, 0xFF9E7F7F, 0xFFFFC0A0},  {Mode::Sub, 0xC0000141, 0x7F000020},
      {Mode::Mul, 0x3E1F2F3C, 0x7F1F2018},
      // clang-format on
  };
  MakeTarget(16, 16);
  for (const Case& c : cases) {
    Fill(0xFF204060);
    DrawDisc(8, 8, 2.0f, 0x80FF8040, c.mode);  // (8, 6) has coverage 127, (8, 8) is a span
    EXPECT_EQ(At(8, 6), c.edge) << "mode " << c.mode;
    EXPECT_EQ(At(8, 8), c.span) << "mode " << c.mode;
    Fill(0xFF204060);
    DrawDisc(8, 8, 0.25f, 0x80FF8040, c.mode);  // the single-pixel rule, coverage 127
    EXPECT_EQ(At(8, 8), c.edge) << "mode " << c.mode;
  }
  Fill(0xFF204060);
  DrawDisc(8, 8, 0.0f, 0x80FF8040, Mode::Mul);  // coverage 0 blends from white, alpha 0
  EXPECT_EQ(At(8, 8), 0x001F3F5Fu);
}

// The edge rules over random pixels, colours and coverages, against the colour helpers.
TEST_F(DiscTest, EdgeRulesMatchTheBlendHelpersForEveryByte) {
  MakeTarget(1, 1);
  std::mt19937 rng(8);
  auto byte = [&](uint32_t v) { return v & 0xFFu; };
  auto perByte = [&](Pixel d, Pixel s, auto rule) {
    Pixel out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= Pixel(rule(byte(d >> sh), byte(s >> sh))) << sh;
    return out;
  };
  for (int k = 0; k < 20000; ++k) {
    // Bias towards the extremes, where carries and saturation show.
    auto pick = [&]() {
      Pixel v = rng();
      if (k % 4 == 1) v |= 0xFF00FF00u & Pixel(rng());
      if (k % 4 == 2) v &= 0x00FF00FFu | Pixel(rng());
      return v;
    };
    const Pixel d = pick(), s = pick();
    const int32_t c = k < 512 ? (k & 1 ? 255 : 0) : int32_t(rng() % 256);
    Pixel expected[5];
    Pixel lerp = d;
    LerpPixel(&lerp, s, c);
    expected[0] = lerp;
    lerp = d;
    LerpPixel(&lerp, s, int32_t((s >> 24) * uint32_t(c)) >> 8);
    expected[1] = lerp;
    expected[2] = perByte(
        d, s, [&](uint32_t dd, uint32_t ss) { return std::min(dd + ((ss * c) >> 8), 255u); });
    expected[3] = perByte(d, s, [&](uint32_t dd, uint32_t ss) {
      const uint32_t sc = (ss * c) >> 8;
      return dd > sc ? dd - sc : 0u;
    });
    expected[4] = perByte(d, LerpColour(0x00FFFFFFu, s, c),
                          [](uint32_t dd, uint32_t mm) { return (dd * mm) >> 8; });
    const BlendMode modes[5] = {Mode::Copy, Mode::Alpha, Mode::Add, Mode::Sub, Mode::Mul};
    for (int f = 0; f < 5; ++f) {
      SelectDiscPlotters(modes[f]);
      At(0, 0) = d;
      DiscPlotters.DiscDot(0, 0, s, c);
      ASSERT_EQ(At(0, 0), expected[f])
          << std::hex << "mode " << modes[f] << " d " << d << " s " << s << std::dec << " c " << c;
    }
  }
}

TEST_F(DiscTest, ModesOutsideTheFourFamiliesDrawAsCopy) {
  MakeTarget(24, 24);
  std::vector<Pixel> reference;
  for (BlendMode mode : {1, 0, 6, 7, 8, 9, 10, -1}) {
    Fill(0xFF204060);
    DrawDisc(11, 12, 4.3f, 0x80FF8040, mode);
    DrawDisc(3, 2, 3.6f, 0x80FF8040, mode);  // clipped
    if (mode == 1) reference = Snapshot();
    EXPECT_EQ(Snapshot(), reference) << "mode " << mode;
  }
}

// Over many radii: every pixel combined exactly once with a coverage of 0..255, every
// row and column of the disc one unbroken run, the four-fold symmetry kept, and the whole
// of the inner disc covered.
TEST_F(DiscTest, EveryPixelIsCombinedOnceAndTheInsideHasNoHoles) {
  MakeTarget(96, 96);
  const int32_t a = 48, b = 48;
  for (int32_t step = 0; step <= 4000; ++step) {
    const float r = float(step) * 0.01f;
    Fill(0);
    DrawRecorded(a, b, r);
    const int32_t n = r <= 0.501f ? 0 : int32_t(r + 0.5f);
    int32_t problems = 0;
    for (int32_t y = 0; y < height_; ++y) {
      int32_t first = -1, last = -1, touched = 0;
      for (int32_t x = 0; x < width_; ++x) {
        const Pixel v = At(x, y);
        if ((v & kCount) == 0) continue;
        if ((v & kCount) != 1 || (v & kBadCoverage) != 0) ++problems;
        if (Token(v) != Token(At(2 * a - x, y)) || Token(v) != Token(At(x, 2 * b - y)) ||
            Token(v) != Token(At(a + (y - b), b + (x - a))))
          ++problems;
        if (first < 0) first = x;
        last = x;
        ++touched;
      }
      if (touched != 0 && touched != last - first + 1) ++problems;
      if ((std::abs(y - b) <= n) != (touched != 0)) ++problems;
    }
    // Everything closer to the centre than r - 1 is drawn (and it is drawn by a span
    // from r = 1.5 on, when the edge lies at least a pixel further out).
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x) {
        const double dx = x - a, dy = y - b, inner = double(r) - 1.0;
        if (inner > 0 && dx * dx + dy * dy < inner * inner && (At(x, y) & kSpan) == 0) ++problems;
      }
    ASSERT_EQ(problems, 0) << "r = " << r;
  }
}

// The clipped path gives the unclipped disc restricted to the viewport, and writes nothing
// outside the viewport.
TEST_F(DiscTest, ClippedDiscIsTheUnclippedDiscCutToTheViewport) {
  MakeTarget(128, 128);
  const int32_t a = 64, b = 64;
  std::mt19937 rng(35);
  for (int32_t step = 0; step <= 400; ++step) {
    const float r = float(step) * 0.1f + (step % 3) * 0.013f;
    SetViewport(-1, 0, 0, 0, 0, BottomUp);
    Fill(0);
    DrawRecorded(a, b, r);
    const std::vector<Pixel> whole = Snapshot();
    for (int32_t v = 0; v < 12; ++v) {
      // Viewports that cut the disc on every side, hold it whole, or miss it.
      const int32_t span = int32_t(r) + 3;
      const int32_t left = a - span + int32_t(rng() % uint32_t(2 * span + 1)) - 1;
      const int32_t top = b - span + int32_t(rng() % uint32_t(2 * span + 1)) - 1;
      const int32_t right = left + int32_t(rng() % uint32_t(2 * span + 2));
      const int32_t bottom = top + int32_t(rng() % uint32_t(2 * span + 2));
      SetViewport(-1, 0, 0, 0, 0, BottomUp);
      Fill(0);
      SetViewport(left, top, right, bottom, 0, BottomUp);
      DrawRecorded(a - left, b - top, r);
      int32_t mismatches = 0;
      for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
          const bool in = x >= left && x <= right && y >= top && y <= bottom;
          if (At(x, y) != (in ? whole[size_t(y) * width_ + x] : 0u)) ++mismatches;
        }
      ASSERT_EQ(mismatches, 0) << "r = " << r << " viewport " << left << "," << top << " - "
                               << right << "," << bottom;
    }
  }
}

TEST_F(DiscTest, DiscsAtTheViewportEdges) {
  MakeTarget(20, 20);
  // Bounding square wholly left of the viewport.
  DrawRecorded(-4, 10, 3.0f);
  EXPECT_EQ(Touched(), 0);
  // Touching column 0 only: the right end of the disc.
  DrawRecorded(-3, 10, 3.0f);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const std::string expected = x == 0 && y == 9    ? "83"
                                   : x == 0 && y == 10 ? "127"
                                   : x == 0 && y == 11 ? "83"
                                                       : ".";
      EXPECT_EQ(Token(At(x, y)), expected) << x << "," << y;
    }
  // Centred on the origin: the lower-right quarter, centre row and column included.
  Fill(0);
  DrawRecorded(10, 10, 5.0f);
  const std::vector<Pixel> whole = Snapshot();
  Fill(0);
  DrawRecorded(0, 0, 5.0f);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const Pixel expected = x < 10 && y < 10 ? whole[size_t(y + 10) * 20 + x + 10] : 0u;
      EXPECT_EQ(At(x, y), expected) << x << "," << y;
    }
  // A single-pixel disc with its centre outside draws nothing.
  Fill(0);
  for (int32_t p : {-1, 20}) {
    DrawRecorded(p, 5, 0.5f);
    DrawRecorded(5, p, 0.5f);
  }
  EXPECT_EQ(Touched(), 0);
}

TEST_F(DiscTest, RadiiOutsideTheDomainAndFarCentresAreSafe) {
  MakeTarget(20, 20);
  // Negative and NaN radii draw nothing.
  for (float r : {-0.25f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) DrawRecorded(10, 10, r);
  EXPECT_EQ(Touched(), 0);
  // Centres at the ends of the int32 range stay off the picture.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  for (int32_t p : {kMax, kMin, kMax - 3, kMin + 3}) {
    DrawRecorded(p, 10, 6.0f);
    DrawRecorded(10, p, 6.0f);
    DrawRecorded(p, p, 0.4f);
  }
  EXPECT_EQ(Touched(), 0);
  // An enormous radius is drawn as the largest disc: here every pixel exactly once.
  DrawRecorded(10, 10, 1.0e9f);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(Token(At(x, y)), "F") << x << "," << y;
  // An empty viewport takes nothing.
  Fill(0);
  SetViewport(30, 30, 40, 40, 0, BottomUp);
  DrawRecorded(0, 0, 4.0f);
  DrawRecorded(0, 0, 0.5f);
  SetViewport(-1, 0, 0, 0, 0, BottomUp);
  EXPECT_EQ(Touched(), 0);
}

// A change of mode value re-chooses the family, a repeated value keeps it. Swapping the
// recorder in after a disc shows whether the next disc chose again.
TEST_F(DiscTest, FamilyIsChosenOncePerModeValue) {
  MakeTarget(16, 16);
  DrawDisc(8, 8, 2.0f, 0x80FF8040, Mode::Add);
  EXPECT_EQ(DiscMode, Mode::Add);
  DiscPlotters = MakeDiscPlotters<Recorder>();
  Fill(0);
  DrawDisc(8, 8, 2.0f, 0x80FF8040, Mode::Add);
  EXPECT_EQ(Token(At(8, 8)), "F");  // still the recorder: not chosen again
  Fill(0xFF204060);
  DrawDisc(8, 8, 2.0f, 0x80FF8040, Mode::Sub);
  EXPECT_EQ(DiscMode, Mode::Sub);
  EXPECT_EQ(At(8, 8), 0x7F000020u);  // the Sub family

  // 1 and 7 share a family, yet the new value still re-chooses.
  DrawDisc(8, 8, 2.0f, 0x80FF8040, Mode::Copy);
  DiscPlotters = MakeDiscPlotters<Recorder>();
  Fill(0xFF204060);
  DrawDisc(8, 8, 2.0f, 0x80FF8040, Mode::ThreeQuarters);
  EXPECT_EQ(DiscMode, Mode::ThreeQuarters);
  EXPECT_EQ(At(8, 8), 0x80FF8040u);
  // Even a disc that draws nothing chooses.
  DrawDisc(-50, -50, 2.0f, 0, Mode::Mul);
  EXPECT_EQ(DiscMode, Mode::Mul);
}

}  // namespace
