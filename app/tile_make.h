// The making of one tile, into memory: a picture file is read and decoded, laid over black
// where its transparency varies, mirrored into its 2 x 2 tile a row at a time as the PNG
// writer asks for it, and encoded. The tile itself is never held, only its encoded blocks.
// Every thread count makes its tiles here, so every run writes the same bytes on every
// system. For any thread (a GDI+ session held by the caller, for the pictures that are not
// PNG files).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imageio/picture_file.h"
#include "pngwrite/pngwrite.h"
#include "render/pixel.h"

// The largest picture that can be tiled: its tile must be savable and have rows within the
// row table. The same rule is checked when the picture's header is read.
bool TileFits(int64_t width, int64_t height);

// A partly transparent picture is laid over black: each colour byte becomes s * a / 255,
// rounded to the nearest level, so opaque pixels keep their colour exactly and fully
// transparent ones turn black. (The raster core's Alpha rule scales by a / 256, which
// takes a level off opaque colours; the tile is drawn with Copy from these pixels.)
void BlendOverBlack(Pixel* pixels, size_t count);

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
// writer's shipping settings, on at most threads threads, carrying the picture's chunks
// that stay true for it (its colour space, density and text: PngCarriedChunks, png_read.h)
// as they are. The picture must already be opaque or laid over black (BlendOverBlack).
// False (file empty) when the tile is not savable or memory runs out.
bool WriteTilePng(const Pixel* pixels, int32_t w, int32_t h, int32_t stride, int threads,
                  pngwrite::BlockFile* file, const PngCarriedChunks& chunks = {});

// What became of one tile. The kinds are what the run tells apart; the sentence shown for
// a picture that could not be read is made from failure where it is shown.
enum class TileStatus {
  Ok,            // bytes hold the encoded tile
  NotAPicture,   // damaged, no picture the codecs read, not a disk file, a device's name
  TooLarge,      // refused by the size rule
  NoMemory,      // the picture fits, but memory ran out decoding it or encoding its tile
  NoDescriptor,  // the file could not be opened for want of a descriptor
  SystemError,   // the system refused to open or read the file (failure.code)
  Stopped,       // the run stopped before this tile was made
};

struct TileResult {
  TileStatus status = TileStatus::NotAPicture;
  PictureFailure failure;     // why the picture could not be had (not Ok, NoMemory of encoding)
  pngwrite::BlockFile bytes;  // the encoded tile, when Ok
  bool droppedLargeChunk = false;  // Ok, but a profile or text too large to carry was left out
};

// The kind of a tile whose picture could not be had.
TileStatus StatusOf(const PictureFailure& failure);

// Makes the tile of a picture whose file's bytes are in memory (consumed).
TileResult TileFromBytes(std::vector<uint8_t>* file, PictureSizeRule rule, int threads);
// Makes the tile of the picture in path.
TileResult MakeTile(const std::wstring& path, PictureSizeRule rule, int threads);
