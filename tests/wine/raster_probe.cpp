// Draws one fixed scene with every raster routine (fills, blits, spans and discs in every
// blend mode, across the clip edges, dot-matrix sprites with tint and noise) at each SIMD
// level the processor has, and writes each level's pixels to <folder>/raster_<level>.raw.
// Built by the Linux and the Windows build alike: the Wine run compares the two builds'
// files byte for byte, which holds only while float code rounds the same way on both
// (SSE arithmetic, no x87) and no routine relies on a stack the platform does not align.
//   raster_probe <folder>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "render/blend.h"
#include "render/blit.h"
#include "render/disc.h"
#include "render/dispatch.h"
#include "render/dotmatrix.h"
#include "render/fill.h"
#include "render/span.h"
#include "render/surface.h"
#include "render/viewport.h"

namespace {

constexpr int32_t Width = 509, Height = 331;  // odd sizes: every tail length occurs

uint32_t state = 12345u;
uint32_t Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}
int32_t Range(int32_t low, int32_t high) {
  return low + int32_t(Next() % uint32_t(high - low + 1));
}

void Scene() {
  state = 12345u;
  SetNoiseState(777u);
  FillRect(0, 0, Width - 1, Height - 1, 0xFF102030u, Mode::Copy);
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t left = Range(-40, Width), top = Range(-40, Height);
    FillRect(left, top, left + Range(0, 90), top + Range(0, 60), Next(), BlendMode(i % 11));
  }
  std::vector<Pixel> block(37 * 23);
  for (Pixel& p : block) p = Next();
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t left = Range(-50, Width), top = Range(-30, Height);
    BlitPixels(left, top, left + 36, top + 22, block.data(), BlendMode(i % 11), 37);
  }
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t x = Range(0, Width - 1), y = Range(0, Height - 1);
    const uint32_t count = uint32_t(Range(0, Width - 1 - x));
    DrawSpan(RowTable[y] + x, Next(), count, BlendMode(i % 11));
  }
  // Radii from below half a pixel to large, fractional, centres also beyond the edges.
  for (int32_t i = 0; i < 4000; ++i) {
    const float radius = i % 4 == 0 ? 0.05f + float(Range(0, 100000)) * 0.0006f
                                    : 0.3f + float(Range(0, 1 << 20)) * (12.0f / float(1 << 20));
    DrawDisc(Range(-40, Width + 40), Range(-40, Height + 40), radius, Next(), BlendMode(i % 11));
  }
  // The corner coverage of small discs over its whole range, one pixel per value.
  for (int32_t i = 0; i < 7 * 1024 && i < Width * 20; ++i)
    RowTable[Height - 20 + i / Width][i % Width] ^=
        Pixel(CornerCoverage(0.5f + float(i) / 4096.0f));
  for (int32_t i = 0; i < 3; ++i) {
    DotTint = i == 0 ? 0xFFFFFFFFu : 0xFFC08040u;
    DotJitter = i == 2 ? 40 : 0;
    DotJitterKind = i;
    DrawDotMatrix(Range(-20, 200), Range(-20, 100), BlendMode(1 + i), 37, 23, block.data(),
                  3 + i * 2, i, i == 1 ? StaggeredRows : i);
  }
  for (int32_t i = 0; i < 2000; ++i) {
    Pixel* p = RowTable[Range(0, Height - 1)] + Range(0, Width - 1);
    *p = i % 3 == 0
             ? LerpColour(*p, Next(), Range(0, 256))
             : (i % 3 == 1 ? ColourNoise(*p, Range(0, 80)) : BrightnessNoise(*p, Range(0, 80)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: raster_probe <folder>\n", stderr);
    return 2;
  }
  const SimdLevel highest = HighestSimdLevel();
  for (int32_t level = 0; level <= int32_t(highest); ++level) {
    SelectSimdLevel(SimdLevel(level));
    Pixel* pixels = CreateSurface(1, Width, Height, -1);
    if (!pixels) {
      std::fputs("raster_probe: no surface\n", stderr);
      return 1;
    }
    Scene();
    const std::string path =
        std::string(argv[1]) + "/raster_" + SimdLevelName(SimdLevel(level)) + ".raw";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(pixels, sizeof(Pixel), size_t(Width) * Height, file) !=
                     size_t(Width) * Height) {
      std::fprintf(stderr, "raster_probe: cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(file);
    FreeSurface(1);
    std::printf("%s\n", SimdLevelName(SimdLevel(level)));
  }
  return 0;
}
