// Every SIMD routine against its scalar twin, bit for bit: every row length 0..40 and more,
// every start offset within 16 bytes, random pixels biased to 0x00 and 0xFF, guard pixels
// around the target; every rule checked exhaustively through each routine family; and a
// seeded fuzzer of the public entry points against a plain model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "raster_support.h"
#include "render/blit.h"
#include "render/fill.h"
#include "render/span.h"

using namespace raster_test;

namespace {

RasterRoutineTables TablesAt(SimdLevel level) {
  LevelScope scope(level);
  EXPECT_TRUE(scope.Ok());
  return RasterRoutines;
}

// A block with Guard pixels before and after its rows, which start 64-byte aligned plus a
// chosen offset, so every alignment a routine cares about can be reached.
class Buffer {
 public:
  static constexpr size_t Guard = 16;
  Buffer(size_t pixels, size_t offset) : storage_(pixels + 2 * Guard + 32, GuardValue) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data() + Guard);
    first_ = reinterpret_cast<Pixel*>((raw + 63) & ~uintptr_t(63)) + offset;
    size_ = pixels;
  }
  Pixel* First() { return first_; }
  void Randomise(Bytes& bytes) { bytes.Fill(first_, size_); }
  const std::vector<Pixel>& All() const { return storage_; }
  bool GuardsIntact() const {
    const size_t begin = size_t(first_ - storage_.data());
    for (size_t i = 0; i < storage_.size(); ++i)
      if ((i < begin || i >= begin + size_) && storage_[i] != GuardValue) return false;
    return true;
  }
  Buffer(const Buffer& other) : storage_(other.storage_), size_(other.size_) {
    first_ = storage_.data() + (other.first_ - other.storage_.data());
  }

 private:
  std::vector<Pixel> storage_;
  Pixel* first_;
  size_t size_;
};

std::vector<uint32_t> Lengths() {
  std::vector<uint32_t> n;
  for (uint32_t i = 0; i <= 40; ++i) n.push_back(i);
  for (uint32_t i : {44u, 45u, 47u, 63u, 64u, 65u, 100u, 257u}) n.push_back(i);
  return n;
}

class SimdTwin : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > HighestSimdLevel()) GTEST_SKIP() << "CPU cannot run this level";
    scalar_ = TablesAt(SimdLevel::Scalar);
    simd_ = TablesAt(GetParam());
  }
  RasterRoutineTables scalar_{}, simd_{};
};

std::string LevelName(const ::testing::TestParamInfo<SimdLevel>& info) {
  return SimdLevelName(info.param);
}

TEST_P(SimdTwin, SpansMatchTheScalarRoutines) {
  Bytes bytes(101);
  for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m)
    for (const uint32_t n : Lengths())
      for (size_t offset = 0; offset < 8; ++offset)
        for (int round = 0; round < 3; ++round) {
          Buffer a(n, offset);
          a.Randomise(bytes);
          Buffer b(a);
          const Pixel colour = bytes.Pixel32();
          scalar_.Span[m](a.First(), colour, n);
          simd_.Span[m](b.First(), colour, n);
          ASSERT_EQ(a.All(), b.All()) << "mode " << m << " count " << n << " offset " << offset;
          ASSERT_TRUE(b.GuardsIntact()) << "mode " << m << " count " << n << " offset " << offset;
        }
}

TEST_P(SimdTwin, FillsMatchTheScalarRoutines) {
  Bytes bytes(202);
  constexpr int32_t Rows = 3;
  // Pitches of 300 and 320 pixels: rows that alternate their 32-byte alignment and rows that
  // all share it.
  for (const int32_t Pitch : {300, 320})
    for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m)
      for (const uint32_t n : Lengths())
        for (size_t offset = 0; offset < 8; ++offset)
          for (const int32_t direction : {-1, 1}) {
            Buffer a(size_t(Pitch) * Rows, 0);
            a.Randomise(bytes);
            Buffer b(a);
            const Pixel colour = bytes.Pixel32();
            // Bottom-up (negative stride) starts at the last row, as targets do.
            const size_t start = (direction < 0 ? size_t(Pitch) * (Rows - 1) : 0) + offset;
            const int32_t stride = direction * Pitch * 4;
            scalar_.FillRows[m](a.First() + start, colour, int32_t(n), Rows, stride);
            simd_.FillRows[m](b.First() + start, colour, int32_t(n), Rows, stride);
            ASSERT_EQ(a.All(), b.All()) << "mode " << m << " width " << n << " offset " << offset
                                        << " pitch " << Pitch << " direction " << direction;
            ASSERT_TRUE(b.GuardsIntact()) << "mode " << m << " width " << n;
          }
}

TEST_P(SimdTwin, ColumnsMatchTheScalarRoutines) {
  Bytes bytes(303);
  constexpr int32_t Pitch = 7;
  for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m)
    for (int32_t rows = 0; rows <= 9; ++rows)
      for (const int32_t direction : {-1, 1}) {
        Buffer a(size_t(Pitch) * 9, 0);
        a.Randomise(bytes);
        Buffer b(a);
        const Pixel colour = bytes.Pixel32();
        const size_t start = (direction < 0 ? size_t(Pitch) * 8 : 0) + 3;
        scalar_.FillColumn[m](a.First() + start, colour, rows, direction * Pitch * 4);
        simd_.FillColumn[m](b.First() + start, colour, rows, direction * Pitch * 4);
        ASSERT_EQ(a.All(), b.All()) << "mode " << m << " rows " << rows;
        ASSERT_TRUE(b.GuardsIntact());
      }
}

TEST_P(SimdTwin, BlitsMatchTheScalarRoutines) {
  Bytes bytes(404);
  constexpr int32_t Rows = 3, SourcePitch = 301;
  for (const int32_t Pitch : {300, 320})
    for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m)
      for (const uint32_t n : Lengths())
        for (size_t offset = 0; offset < 8; ++offset)
          for (size_t sourceOffset = 0; sourceOffset < 4; ++sourceOffset) {
            Buffer source(size_t(SourcePitch) * Rows, sourceOffset);
            source.Randomise(bytes);
            const Buffer sourceBefore(source);
            Buffer a(size_t(Pitch) * Rows, 0);
            a.Randomise(bytes);
            Buffer b(a);
            const size_t start = size_t(Pitch) * (Rows - 1) + offset;
            scalar_.Blit[m](a.First() + start, source.First(), SourcePitch, int32_t(n), Rows,
                            -Pitch * 4);
            simd_.Blit[m](b.First() + start, source.First(), SourcePitch, int32_t(n), Rows,
                          -Pitch * 4);
            ASSERT_EQ(a.All(), b.All()) << "mode " << m << " width " << n << " offset " << offset
                                        << " source offset " << sourceOffset << " pitch " << Pitch;
            ASSERT_TRUE(b.GuardsIntact());
            ASSERT_EQ(source.All(), sourceBefore.All());
          }
}

TEST(SimdSwitch, SettingCapsTheLevel) {
  struct Case {
    const char* setting;
    SimdLevel highest, want;
  } cases[] = {
      {nullptr, SimdLevel::Avx2, SimdLevel::Avx2},
      {"scalar", SimdLevel::Avx2, SimdLevel::Scalar},
      // clang-format off
      {"sse2", SimdLevel::Avx2, SimdLevel::Sse2},  {"avx2", SimdLevel::Sse2, SimdLevel::Sse2},
      {"avx2", SimdLevel::Avx2, SimdLevel::Avx2},  {"AVX512", SimdLevel::Sse2, SimdLevel::Sse2},
      {"", SimdLevel::Scalar, SimdLevel::Scalar},
      // clang-format on
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimdLevelFromSetting(c.setting, c.highest), c.want)
        << (c.setting ? c.setting : "null");
  // A level the CPU lacks is refused and leaves the tables as they were.
  if (HighestSimdLevel() < SimdLevel::Avx2) {
    const SimdLevel before = CurrentSimdLevel();
    EXPECT_EQ(SelectSimdLevel(SimdLevel::Avx2), 0);
    EXPECT_EQ(CurrentSimdLevel(), before);
  }
  // Scalar always works, and the tables then hold only the plain routines.
  LevelScope scalar(SimdLevel::Scalar);
  ASSERT_TRUE(scalar.Ok());
  EXPECT_EQ(RasterRoutines.Span[Mode::Alpha], &ScalarSpan<Mode::Alpha>);
  EXPECT_EQ(RasterRoutines.Blit[Mode::Mul], &ScalarBlit<Mode::Mul>);
}

// The level installed at start-up follows PLENWICK_SIMD; CTest runs this once more with the
// variable set to sse2 (the other tests restore the level they change).
TEST(SimdSwitch, StartupLevelFollowsTheEnvironment) {
  EXPECT_EQ(CurrentSimdLevel(),
            SimdLevelFromSetting(std::getenv("PLENWICK_SIMD"), HighestSimdLevel()));
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdTwin, ::testing::Values(SimdLevel::Sse2, SimdLevel::Avx2),
                         LevelName);

// Each rule, every (d, s) pair and for Alpha every a, through the spans, the row fills, the
// column fills and the blits of one level, checked against the table's arithmetic.
class RulesAtLevel : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    if (GetParam() > HighestSimdLevel()) GTEST_SKIP() << "CPU cannot run this level";
    tables_ = TablesAt(GetParam());
  }
  RasterRoutineTables tables_{};
};

// Destination pixel d holds d in every byte; the colour holds s in B, G, R and a as alpha.
// Returns an empty string or the first mismatch.
std::string CheckRow(BlendMode m, const Pixel* row, uint32_t s, uint32_t a, const char* what) {
  const Pixel colour = a << 24 | s * 0x010101u;
  for (uint32_t d = 0; d < 256; ++d) {
    const Pixel want = ExpectedPixel(m, d * 0x01010101u, colour);
    if (row[d] != want) {
      return std::string(what) + " mode " + std::to_string(m) + " d " + std::to_string(d) + " s " +
             std::to_string(s) + " a " + std::to_string(a);
    }
  }
  return {};
}

TEST_P(RulesAtLevel, EveryPairThroughEveryRoutineFamily) {
  std::vector<Pixel> row(256), column(256 * 3);
  std::vector<Pixel> blitDestination(256 * 256), blitSource(256 * 256);
  for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m) {
    // a is only a weight in Alpha; elsewhere the alpha byte is one more s.
    const uint32_t alphas = m == Mode::Alpha ? 256 : 1;
    for (uint32_t a = 0; a < alphas; ++a) {
      for (uint32_t s = 0; s < 256; ++s) {
        const uint32_t weight = m == Mode::Alpha ? a : s;
        const Pixel colour = weight << 24 | s * 0x010101u;
        for (uint32_t d = 0; d < 256; ++d) row[d] = d * 0x01010101u;
        tables_.Span[m](row.data() + 0, colour, 256);
        std::string err = CheckRow(m, row.data(), s, weight, "span");
        ASSERT_TRUE(err.empty()) << err;

        for (uint32_t d = 0; d < 256; ++d) row[d] = d * 0x01010101u;
        tables_.FillRows[m](row.data(), colour, 128, 2, 128 * 4);
        err = CheckRow(m, row.data(), s, weight, "fill");
        ASSERT_TRUE(err.empty()) << err;

        if ((s & 15) == 0 || s == 255) {  // the column routine, sampled: 256 rows each
          for (uint32_t d = 0; d < 256; ++d) column[d * 3 + 1] = d * 0x01010101u;
          tables_.FillColumn[m](column.data() + 1, colour, 256, 12);
          for (uint32_t d = 0; d < 256; ++d) row[d] = column[d * 3 + 1];
          err = CheckRow(m, row.data(), s, weight, "column");
          ASSERT_TRUE(err.empty()) << err;
        }
      }
      // Blit: pixel s * 256 + d pairs destination d with source (a, s, s, s).
      for (uint32_t s = 0; s < 256; ++s)
        for (uint32_t d = 0; d < 256; ++d) {
          blitDestination[s * 256 + d] = d * 0x01010101u;
          blitSource[s * 256 + d] = (m == Mode::Alpha ? a : s) << 24 | s * 0x010101u;
        }
      tables_.Blit[m](blitDestination.data(), blitSource.data(), 256, 256, 256, 256 * 4);
      for (uint32_t s = 0; s < 256; ++s) {
        const std::string err =
            CheckRow(m, blitDestination.data() + s * 256, s, m == Mode::Alpha ? a : s, "blit");
        ASSERT_TRUE(err.empty()) << err;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, RulesAtLevel,
                         ::testing::Values(SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2),
                         LevelName);

// The fuzzer: random targets (both row orders, random viewports, empty ones included) and
// random fills, blits and spans through the public entry points at a random level, each
// followed by a comparison of the whole block and its guards with a plain model. A failure
// names its seed; PLENWICK_FUZZ_SEED=N replays that one seed.
class Model {
 public:
  explicit Model(Canvas& c) : c_(c), want_(c.Block()) {}
  Pixel& At(int32_t vx, int32_t vy) {  // viewport coordinates
    Pixel& p = c_.At(vx + Viewport.Left, vy + Viewport.Top);
    return want_[size_t(&p - c_.Pixels()) + Canvas::Guard];
  }
  const std::vector<Pixel>& Want() const { return want_; }

 private:
  Canvas& c_;
  std::vector<Pixel> want_;
};

std::string RunFuzzCase(uint32_t seed) {
  Bytes r(seed);
  const std::vector<SimdLevel> levels = AvailableLevels();
  LevelScope level(levels[r.Below(uint32_t(levels.size()))]);
  const int32_t w = r.Between(1, 70), h = r.Between(1, 40);
  Canvas c(w, h, int32_t(r.Below(2)));
  c.Randomise(r);
  if (r.Below(3) != 0)
    c.View(r.Between(-5, w + 5), r.Between(-5, h + 5), r.Between(-5, w + 5), r.Between(-5, h + 5));
  const int32_t maxX = Viewport.MaxX, maxY = Viewport.MaxY;
  std::string where = "seed " + std::to_string(seed) + " level " +
                      SimdLevelName(CurrentSimdLevel()) + " target " + std::to_string(w) + "x" +
                      std::to_string(h);
  for (int op = 0; op < 12; ++op) {
    Model model(c);
    const BlendMode mode = r.Between(-2, 12);
    const int32_t left = r.Between(-30, w + 10), top = r.Between(-30, h + 10);
    const int32_t right = left + r.Between(-2, 60), bottom = top + r.Between(-2, 40);
    const std::string rect = "(" + std::to_string(left) + ", " + std::to_string(top) + ", " +
                             std::to_string(right) + ", " + std::to_string(bottom) + ")";
    std::string what;
    switch (r.Below(3)) {
      case 0: {
        const Pixel colour = r.Pixel32();
        what = "FillRect" + rect;
        for (int32_t y = std::max(top, 0); y <= std::min(bottom, maxY); ++y)
          for (int32_t x = std::max(left, 0); x <= std::min(right, maxX); ++x)
            model.At(x, y) = ExpectedPixel(mode, model.At(x, y), colour);
        FillRect(left, top, right, bottom, colour, mode);
        break;
      }
      case 1: {
        const int32_t width = std::max(right - left + 1, 0), rows = std::max(bottom - top + 1, 0);
        const int32_t rowLength = r.Below(2) ? -1 : width + r.Between(0, 9);
        const int32_t pitch = rowLength == -1 ? width : rowLength;
        std::vector<Pixel> source(size_t(pitch) * size_t(rows) + 1);
        r.Fill(source.data(), source.size());
        what = "BlitPixels" + rect + " rowLength " + std::to_string(rowLength);
        for (int32_t y = std::max(top, 0); y <= std::min(bottom, maxY); ++y)
          for (int32_t x = std::max(left, 0); x <= std::min(right, maxX); ++x)
            model.At(x, y) = ExpectedPixel(mode, model.At(x, y),
                                           source[size_t(y - top) * pitch + size_t(x - left)]);
        BlitPixels(left, top, right, bottom, source.data(), mode, rowLength);
        break;
      }
      default: {
        if (maxX < 0 || maxY < 0) continue;
        const Pixel colour = r.Pixel32();
        const int32_t y = r.Between(0, maxY), x = r.Between(0, maxX);
        const uint32_t count = r.Below(uint32_t(maxX - x + 2));
        what = "DrawSpan at (" + std::to_string(x) + ", " + std::to_string(y) + ") count " +
               std::to_string(count);
        for (uint32_t i = 0; i < count; ++i)
          model.At(x + int32_t(i), y) = ExpectedPixel(mode, model.At(x + int32_t(i), y), colour);
        DrawSpan(RowTable[y] + x, colour, count, mode);
        break;
      }
    }
    if (c.Block() != model.Want()) {
      return where + ": " + what + " mode " + std::to_string(mode) +
             " (replay with PLENWICK_FUZZ_SEED=" + std::to_string(seed) + ")";
    }
  }
  return {};
}

TEST(RasterFuzz, PublicEntryPointsMatchThePlainModel) {
  uint32_t first = 1, last = 1500;
  if (const char* only = std::getenv("PLENWICK_FUZZ_SEED"))
    first = last = uint32_t(std::strtoul(only, nullptr, 10));
  for (uint32_t seed = first; seed <= last; ++seed) {
    const std::string failure = RunFuzzCase(seed);
    ASSERT_TRUE(failure.empty()) << failure;
  }
}

}  // namespace
