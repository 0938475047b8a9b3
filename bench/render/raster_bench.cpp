// Pixels per second of FillRect, BlitPixels and DrawSpan in every mode, one thread, next to
// memset/memcpy of the same bytes and pixman on the same buffers. Never passes or fails.
//   build/bench/render/bench_raster --benchmark_min_time=0.2
//   PLENWICK_SIMD=sse2 build/bench/render/bench_raster ...   (or scalar) to cap the level
// The level in use is printed in the context line ("simd"). The ratios the raster code is
// held to, from medians of interleaved repetitions:
//   python3 bench/render/ratios.py build/bench/render/bench_raster
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "render/blit.h"
#include "render/dispatch.h"
#include "render/fill.h"
#include "render/span.h"
#include "render/surface.h"
#include "render/viewport.h"

namespace {

// The rectangle must fit inside the target, since the memset and memcpy loops write its rows with
// no clipping.
struct Shape {
  const char* name;
  int32_t targetWidth, targetHeight;  // the render target
  int32_t width, height;              // the rectangle drawn, at (0, 0)
};
const Shape Shapes[] = {
    // clang-format off
    {"320x174", 320, 174, 320, 174},       {"1920x1080", 1920, 1080, 1920, 1080},
    {"2048x2048", 2048, 2048, 2048, 2048}, {"5x1000_in_1920", 1920, 1080, 5, 1000},
    {"5x5_in_320x174", 320, 174, 5, 5},
    // clang-format on
};

// Expands each mode to a comma and its quoted name, ignoring its number. The empty string fills
// index 0 and the first mode lands at 1, so the names match only while the list runs in numeric
// order from 1 without gaps.
#define PLENWICK_MODE_NAME(name, number, lanes) , #name
const char* const ModeNames[Mode::Count] = {"" PLENWICK_BLEND_MODES(PLENWICK_MODE_NAME)};
#undef PLENWICK_MODE_NAME

// A surface of the shape's size as the current render target, plus a top-down source block
// of the rectangle's size with varying alpha, both touched before timing.
class Bench {
 public:
  // Always uses surface slot 1, so only one Bench may exist at a time.
  explicit Bench(const Shape& s) : shape_(s) {
    target_ = CreateSurface(1, s.targetWidth, s.targetHeight, -1);
    const size_t n = size_t(s.targetWidth) * size_t(s.targetHeight);
    // The multiplication scatters the colour bits and the OR forces alpha to 255: i = 1 gives
    // 0x9E3779B1, shifted to 0x9E3779, stored as 0xFF9E3779.
    for (size_t i = 0; i < n; ++i) target_[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    source_ = static_cast<Pixel*>(AllocAligned16(uint32_t(n * 4), BlockFill::Undefined));
    // Here the top byte is left as it falls, so alpha differs from pixel to pixel: 0x5A for i = 0,
    // 0xDF for i = 1.
    for (size_t i = 0; i < n; ++i) source_[i] = uint32_t(i * 2246822519u) ^ 0x5A5A5A5Au;
  }
  ~Bench() {
    FreeSurface(1);
    FreeAligned(source_);
  }
  Pixel* Target() { return target_; }
  Pixel* Source() { return source_; }
  const Shape& shape() const { return shape_; }
  // Widening the first factor makes the whole product 64-bit.
  int64_t Pixels() const { return int64_t(shape_.width) * shape_.height; }

 private:
  Shape shape_;
  Pixel* target_;
  Pixel* source_;
};

// Counts the pixels of the rectangle, not of the target, and each of them once as 4 bytes, even
// where an operation also reads a source. A 5x5 shape therefore counts 25 items and 100 bytes per
// iteration.
void Finish(benchmark::State& state, const Bench& b) {
  state.SetItemsProcessed(int64_t(state.iterations()) * b.Pixels());
  state.SetBytesProcessed(int64_t(state.iterations()) * b.Pixels() * 4);
}

void FillBench(benchmark::State& state, Shape shape, BlendMode mode) {
  Bench b(shape);
  // Alpha mode gets a half-transparent colour, so its result depends on the target as well. The
  // other modes get an opaque one.
  const Pixel colour = mode == Mode::Alpha ? 0x80FF8040u : 0xFF336699u;
  for (auto _ : state) {
    // The corners are inclusive, hence the - 1: a width of 320 covers columns 0 to 319.
    FillRect(0, 0, shape.width - 1, shape.height - 1, colour, mode);
    // Makes the compiler assume the pixels are read afterwards, so it cannot drop the stores as
    // unused.
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void BlitBench(benchmark::State& state, Shape shape, BlendMode mode) {
  Bench b(shape);
  for (auto _ : state) {
    // The source is packed at the rectangle's own width, so a 5x1000 blit uses just the first 5000
    // pixels of the block.
    BlitPixels(0, 0, shape.width - 1, shape.height - 1, b.Source(), mode, -1);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void SpanBench(benchmark::State& state, Shape shape, BlendMode mode) {
  Bench b(shape);
  const Pixel colour = mode == Mode::Alpha ? 0x80FF8040u : 0xFF336699u;
  for (auto _ : state) {
    // One iteration covers the whole rectangle, as in FillBench, so the two rates compare
    // directly. The cost of a call per row is included: 1000 calls for 5x1000.
    for (int32_t y = 0; y < shape.height; ++y)
      DrawSpan(RowTable[y], colour, uint32_t(shape.width), mode);
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// memset / memcpy of the same bytes: one call over a full-width block, one per row else.
void MemsetBench(benchmark::State& state, Shape shape) {
  Bench b(shape);
  // Rows follow each other without gaps only when the rectangle is as wide as the target;
  // otherwise a single call would run into pixels beside it.
  const bool full = shape.width == shape.targetWidth;
  for (auto _ : state) {
    if (full) {
      std::memset(b.Target(), 0x5A, size_t(b.Pixels()) * 4);
    } else {
      // In the 5x1000 shape each row sets 20 bytes and the next begins 7680 bytes further on.
      for (int32_t y = 0; y < shape.height; ++y)
        std::memset(b.Target() + size_t(y) * shape.targetWidth, 0x5A, size_t(shape.width) * 4);
    }
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

void MemcpyBench(benchmark::State& state, Shape shape) {
  Bench b(shape);
  const bool full = shape.width == shape.targetWidth;
  for (auto _ : state) {
    if (full) {
      std::memcpy(b.Target(), b.Source(), size_t(b.Pixels()) * 4);
    } else {
      // The two sides advance differently: the target by its full width, the source by the
      // rectangle's width. For 5x1000, row 2 is copied from pixel 10 to pixel 3840.
      for (int32_t y = 0; y < shape.height; ++y)
        std::memcpy(b.Target() + size_t(y) * shape.targetWidth,
                    b.Source() + size_t(y) * shape.width, size_t(shape.width) * 4);
    }
    benchmark::ClobberMemory();
  }
  Finish(state, b);
}

// pixman over the same buffers (top-down views; the row order does not change the cost).
enum class PixmanOp { Fill, Blt, OverSolid, AddSolid, OverImage, AddImage };

// The target is not refilled between iterations, so the OVER and ADD cases work on the result of
// the previous pass.
void PixmanBench(benchmark::State& state, Shape shape, PixmanOp op) {
  Bench b(shape);
  // Image strides are in bytes, while pixman_fill and pixman_blt below take theirs in 32-bit
  // units, which is why those calls pass the plain widths.
  const int stride = shape.targetWidth * 4;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.targetWidth,
                                                 shape.targetHeight, b.Target(), stride);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, shape.width, shape.height,
                                                 b.Source(), shape.width * 4);
  // The same colour as 0x80FF8040 with each channel multiplied by alpha and widened to 16 bits:
  // red 0xFF becomes about 0x80, green 0x80 becomes 0x40 and blue 0x40 becomes 0x20.
  const pixman_color_t half = {0x8000, 0x4000, 0x2000, 0x8000};  // premultiplied, alpha 0x80
  pixman_image_t* solid = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    switch (op) {
      case PixmanOp::Fill:
        pixman_fill(b.Target(), shape.targetWidth, 32, 0, 0, shape.width, shape.height,
                    0xFF336699u);
        break;
      case PixmanOp::Blt:
        pixman_blt(b.Source(), b.Target(), shape.width, shape.targetWidth, 32, 32, 0, 0, 0, 0,
                   shape.width, shape.height);
        break;
      case PixmanOp::OverSolid:
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, shape.width,
                                 shape.height);
        break;
      case PixmanOp::AddSolid:
        pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, shape.width,
                                 shape.height);
        break;
      case PixmanOp::OverImage:
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, shape.width,
                                 shape.height);
        break;
      case PixmanOp::AddImage:
        pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, shape.width,
                                 shape.height);
        break;
    }
    benchmark::ClobberMemory();
  }
  // The images only borrow the pixel buffers, so they are released while b still owns them; b
  // frees the memory when the function returns.
  pixman_image_unref(solid);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  Finish(state, b);
}

// Returns a value only so that it can initialise a namespace-scope constant, which runs it before
// main.
int RegisterAll() {
  for (const Shape& s : Shapes) {
    const std::string at = std::string("/") + s.name;
    benchmark::RegisterBenchmark(("memset" + at).c_str(), MemsetBench, s);
    benchmark::RegisterBenchmark(("memcpy" + at).c_str(), MemcpyBench, s);
    struct {
      const char* name;
      PixmanOp op;
    } const pixmanOps[] = {{"pixman_fill", PixmanOp::Fill},
                           {"pixman_blt", PixmanOp::Blt},
                           {"pixman_OVER_solid", PixmanOp::OverSolid},
                           {"pixman_ADD_solid", PixmanOp::AddSolid},
                           {"pixman_OVER_a8r8g8b8", PixmanOp::OverImage},
                           {"pixman_ADD_a8r8g8b8", PixmanOp::AddImage}};
    for (const auto& p : pixmanOps)
      benchmark::RegisterBenchmark((p.name + at).c_str(), PixmanBench, s, p.op);
    // Relies on the modes from Copy to Lighten being numbered consecutively, as each value also
    // indexes ModeNames.
    for (BlendMode m = Mode::Copy; m <= Mode::Lighten; ++m) {
      const std::string mode = std::string("/") + ModeNames[m];
      benchmark::RegisterBenchmark(("FillRect" + mode + at).c_str(), FillBench, s, m);
      benchmark::RegisterBenchmark(("BlitPixels" + mode + at).c_str(), BlitBench, s, m);
      benchmark::RegisterBenchmark(("DrawSpan" + mode + at).c_str(), SpanBench, s, m);
    }
  }
  return 0;
}
// Must stay below Shapes and ModeNames, which RegisterAll reads: initialisation within a file
// follows the order of definition.
const int Registered = RegisterAll();

}  // namespace

int main(int argc, char** argv) {
  (void)Registered;
  // Added before the run because the context is printed ahead of the first result.
  benchmark::AddCustomContext("simd", SimdLevelName(CurrentSimdLevel()));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
