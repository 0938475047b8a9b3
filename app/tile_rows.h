// The 2 x 2 mirror tile, made a row at a time as the PNG writer asks for it, and written
// straight into its encoded blocks: the tile itself is never held in memory. Both roads of the converter
// (the workers and the one-thread sprite road) write their tiles through this, so they
// write the same bytes, on every system.
#pragma once
#include <cstdint>

#include "pngwrite/pngwrite.h"
#include "render/pixel.h"

// Row y of the tile of a w x h picture (rows of w pixels, stride in pixels): in the top
// half the picture's row y, then its mirror; the bottom half is the top half's rows in
// reverse order (the half turn and the top-bottom flip).
class MirrorTileRows : public pngwrite::RowSource {
 public:
  MirrorTileRows(const Pixel* pixels, int32_t w, int32_t h, int32_t stride)
      : RowSource(2 * w, 2 * h, false), pixels_(pixels), w_(w), h_(h), stride_(stride) {}
  void Row(int32_t y, uint32_t* out) const override;

 private:
  const Pixel* pixels_;
  int32_t w_, h_, stride_;
};

// Writes the tile of the w x h picture at pixels as an RGB PNG into file, with the
// writer's shipping settings, on at most threads threads. The picture must already be
// opaque or laid over black (BlendOverBlack). False (file empty) when the tile is not
// savable or memory runs out.
bool WriteTilePng(const Pixel* pixels, int32_t w, int32_t h, int32_t stride, int threads,
                  pngwrite::BlockFile* file);
