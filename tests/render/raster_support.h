// Shared helpers of the raster tests: a hand-made render target with guard pixels around
// its block, biased random pixels, and the SIMD levels this machine can run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "render/blend.h"
#include "render/dispatch.h"
#include "render/viewport.h"

// Test names and messages show the level by name.
inline void PrintTo(SimdLevel level, std::ostream* os) { *os << SimdLevelName(level); }

namespace raster_test {

// Random bytes with a strong bias to 0x00 and 0xFF, where saturation and rounding differ.
class Bytes {
 public:
  explicit Bytes(uint32_t seed) : engine_(seed) {}
  uint32_t Byte() {
    const uint32_t r = engine_();
    switch (r & 7u) {
      case 0: return 0x00;
      case 1: return 0xFF;
      case 2: return (r >> 8) & 1u ? 0x01 : 0xFE;
      default: return (r >> 8) & 0xFFu;
    }
  }
  Pixel Pixel32() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : engine_() % n; }
  int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(Below(uint32_t(hi - lo + 1))); }
  void Fill(Pixel* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = Pixel32();
  }

 private:
  std::mt19937 engine_;
};

// The blend rules as plain signed arithmetic, written independently of the library's own.
inline int ExpectedByte(BlendMode mode, int d, int s, int a) {
  switch (mode) {
    case Mode::Alpha: return (d * 256 + (s - d) * a) >> 8;
    case Mode::Add: return std::min(d + s, 255);
    case Mode::Sub: return std::max(d - s, 0);
    case Mode::Mul: return (d * s) >> 8;
    case Mode::Half: return (d + s + 1) >> 1;
    case Mode::ThreeQuarters: {
      const int h = (d + s + 1) >> 1;
      return (h + s + 1) >> 1;
    }
    case Mode::Quarter: {
      const int h = (s + d + 1) >> 1;
      return (h + d + 1) >> 1;
    }
    case Mode::Lighten: return std::max(d, s);
    default: return s;
  }
}

// The expected pixel: each byte by the rule, a = the source's alpha byte.
inline Pixel ExpectedPixel(BlendMode mode, Pixel d, Pixel s) {
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= uint32_t(
               ExpectedByte(mode, int((d >> shift) & 0xFF), int((s >> shift) & 0xFF), int(s >> 24)))
           << shift;
  return out;
}

inline constexpr Pixel GuardValue = 0xDEADBEEFu;

// A width x height target laid out as the frame buffer and surfaces are (bottom-up unless
// asked otherwise), made the current render target for the Canvas's lifetime. The block
// sits between guard pixels that no routine may touch.
class Canvas {
 public:
  static constexpr int32_t Guard = 64;

  Canvas(int32_t width, int32_t height, int32_t bottomUp = 1)
      : width_(width),
        height_(height),
        bottomUp_(bottomUp),
        saved_(Viewport),
        savedBottomUp_(BottomUp),
        block_(size_t(width) * size_t(height) + 2 * Guard, GuardValue) {
    Viewport.TargetWidth = width;
    Viewport.TargetHeight = height;
    Viewport.PixelBase = Pixels();
    SetViewport(-1, 0, 0, 0, 0, bottomUp);
  }
  ~Canvas() {
    Viewport = saved_;
    BottomUp = savedBottomUp_;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void View(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    SetViewport(left, top, right, bottom, 0, bottomUp_);
  }
  Pixel* Pixels() { return block_.data() + Guard; }
  // Target pixel (x, y), row 0 at the top of the picture.
  Pixel& At(int32_t x, int32_t y) {
    const int32_t row = bottomUp_ ? height_ - 1 - y : y;
    return Pixels()[size_t(row) * size_t(width_) + size_t(x)];
  }
  void Randomise(Bytes& bytes) { bytes.Fill(Pixels(), size_t(width_) * size_t(height_)); }
  void Paint(Pixel p) { std::fill(Pixels(), Pixels() + size_t(width_) * height_, p); }
  const std::vector<Pixel>& Block() const { return block_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // True while the guard pixels on both sides of the block still hold GuardValue.
  bool GuardsIntact() const {
    for (int32_t i = 0; i < Guard; ++i)
      if (block_[size_t(i)] != GuardValue || block_[block_.size() - 1 - size_t(i)] != GuardValue)
        return false;
    return true;
  }

 private:
  int32_t width_, height_, bottomUp_;
  ViewportRecord saved_;
  int32_t savedBottomUp_;
  std::vector<Pixel> block_;
};

// The levels this machine runs, scalar first.
inline std::vector<SimdLevel> AvailableLevels() {
  std::vector<SimdLevel> levels;
  for (int32_t l = 0; l <= int32_t(HighestSimdLevel()); ++l) levels.push_back(SimdLevel(l));
  return levels;
}

// Selects a level for a scope and restores the previous one after.
class LevelScope {
 public:
  explicit LevelScope(SimdLevel level) : saved_(CurrentSimdLevel()) {
    ok_ = SelectSimdLevel(level) == 1;
  }
  ~LevelScope() { SelectSimdLevel(saved_); }
  bool Ok() const { return ok_; }

 private:
  SimdLevel saved_;
  bool ok_ = false;
};

}  // namespace raster_test
