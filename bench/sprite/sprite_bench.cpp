// Mirror and flip in place, text drawing through the glyph sprite, and the glyph sheet's
// load from the resources.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/memory.h"
#include "host/sprite_pictures.h"
#include "sprite/font.h"
#include "sprite/sprite.h"
#include "render/viewport.h"

namespace {

void GiveBlock(BaseSPR& s, int32_t width, int32_t height) {
  s.Width = width;
  s.Height = height;
  s.Pixels = static_cast<Pixel*>(
      AllocAligned16(uint32_t(width) * uint32_t(height) * 4u, BlockFill::Zeros));
}

void MirrorOrFlipInPlace(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  const int32_t flip = int32_t(state.range(1));
  BaseSPR s;
  GiveBlock(s, size, size);
  for (auto _ : state) {
    s.MirrorOrFlip(flip);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
}
BENCHMARK(MirrorOrFlipInPlace)->ArgsProduct({{256, 1024, 4000}, {0, 1}});

// One log line of the progress screen, drawn twice in Add as the application does.
void DrawProgressLine(benchmark::State& state) {
  std::vector<Pixel> block(320 * 174, 0xFF000000);
  Viewport.TargetWidth = 320;
  Viewport.TargetHeight = 174;
  Viewport.PixelBase = block.data();
  SetViewport(-1, 0, 0, 0, 0, 1);
  BitmapFont font(L"rtype", nullptr);
  font.SetText(16, 40, 3, "Process File: 12");
  for (auto _ : state) {
    font.DrawText();
    font.DrawText();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2 * 16);  // glyphs
}
BENCHMARK(DrawProgressLine);

void LoadGlyphSheet(benchmark::State& state) {
  PictureSource = ImagePictureSource;  // what the host installs at start-up
  BitmapFont font(L"rtype", nullptr);
  for (auto _ : state) font.LoadGlyphs(L"rtype", nullptr);
}
BENCHMARK(LoadGlyphSheet);

}  // namespace

BENCHMARK_MAIN();
