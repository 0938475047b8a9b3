// Discs per second at a few radii, ours against cairo drawing the same discs (arc + fill on
// an ARGB32 image surface), and dot-matrix sprites per second.
//
//   build/bench/render/disc_bench --benchmark_min_time=0.5s
//
// "Inside": every disc lies wholly inside the 1024 x 1024 target. "HalfClipped": every
// centre lies on the target's border, so about half of each disc is cut away and every
// disc takes the clipped path.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/disc.h"
#include "render/dotmatrix.h"
#include "render/surface.h"

namespace {

// The side of both targets in pixels, ours and cairo's, so that the two draw over equal areas.
constexpr int32_t kSize = 1024;
// Must stay a power of two, because the loops wrap their index with a mask: 4095 + 1 = 4096, and
// 4096 & 4095 = 0.
constexpr size_t kCentres = 4096;
constexpr Pixel kColour = 0x80FF8040;

struct Centre {
  int32_t x, y;
};

// The seed is fixed, so the same r and clipped give the same list on every call, and BM_Disc and
// BM_Cairo draw identical discs. The margin n is the radius rounded to the nearest whole pixel,
// halves going up: r = 2.5 gives n = 3 and centres from 3 to 1020.
std::vector<Centre> Centres(float r, bool clipped) {
  std::mt19937 rng(1234);
  const int32_t n = int32_t(r + 0.5f);
  std::uniform_int_distribution<int32_t> inside(n, kSize - 1 - n), any(0, kSize - 1), side(0, 3);
  std::vector<Centre> out(kCentres);
  for (Centre& c : out) {
    if (!clipped) {
      c = {inside(rng), inside(rng)};
      continue;
    }
    const int32_t along = any(rng);
    switch (side(rng)) {
      case 0: c = {0, along}; break;
      case 1: c = {kSize - 1, along}; break;
      case 2: c = {along, 0}; break;
      default: c = {along, kSize - 1}; break;
    }
  }
  return out;
}

// Leaves slot 1 holding the surface that later drawing calls use. It is made once and shared by
// the benchmarks, and a failed creation leaves made false, so the next call tries again.
void Target() {
  static bool made = false;
  if (!made) made = CreateSurface(1, kSize, kSize, -1) != nullptr;
}

void BM_Disc(benchmark::State& state, float r, bool clipped, BlendMode mode) {
  Target();
  const std::vector<Centre> centres = Centres(r, clipped);
  size_t k = 0;
  for (auto _ : state) {
    const Centre c = centres[k];
    k = (k + 1) & (kCentres - 1);
    // The target is not cleared between discs, so Alpha mode blends over whatever earlier discs
    // left.
    DrawDisc(c.x, c.y, r, kColour, mode);
  }
  // One iteration draws one disc, so items per second reads as discs per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Cairo(benchmark::State& state, float r, bool clipped) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1.0, 0.5, 0.25, 0.5);
  const std::vector<Centre> centres = Centres(r, clipped);
  size_t k = 0;
  for (auto _ : state) {
    const Centre c = centres[k];
    k = (k + 1) & (kCentres - 1);
    // Whole coordinates in cairo fall on pixel corners, so the added 0.5 moves the centre to the
    // middle of pixel (c.x, c.y). The fill also clears the path, which keeps each arc from being
    // joined to the one before.
    cairo_arc(cr, c.x + 0.5, c.y + 0.5, r, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_DotMatrix(benchmark::State& state, BlendMode mode) {
  Target();
  std::mt19937 rng(99);
  std::vector<Pixel> sprite(64 * 64);
  // Each pixel takes all 32 random bits, so alpha varies across the sprite as well as colour.
  for (Pixel& p : sprite) p = Pixel(rng());
  for (auto _ : state) DrawDotMatrix(100, 100, mode, 64, 64, sprite.data(), 5, 1, 0);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void Register() {
  for (float r : {0.5f, 1.5f, 2.5f, 5.0f}) {
    for (bool clipped : {false, true}) {
      const char* where = clipped ? "HalfClipped" : "Inside";
      // Three characters of the decimal text are enough for radii below 10: 0.5 prints as 0.500000
      // and is cut to 0.5.
      const std::string suffix = "/r" + std::to_string(r).substr(0, 3) + "/" + where;
      benchmark::RegisterBenchmark(("Disc_Alpha" + suffix).c_str(), BM_Disc, r, clipped,
                                   Mode::Alpha);
      benchmark::RegisterBenchmark(("Disc_Copy" + suffix).c_str(), BM_Disc, r, clipped, Mode::Copy);
      benchmark::RegisterBenchmark(("Cairo_Over" + suffix).c_str(), BM_Cairo, r, clipped);
    }
  }
  benchmark::RegisterBenchmark("DotMatrix64x64_Scale5/Copy", BM_DotMatrix, Mode::Copy);
  benchmark::RegisterBenchmark("DotMatrix64x64_Scale5/Alpha", BM_DotMatrix, Mode::Alpha);
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before the run, which sees only the benchmarks registered by then.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
