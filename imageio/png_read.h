// PNG files decoded with libpng, the same code on every system (no GDI+, no platform
// header): a picture gives the same pixels through it on Windows as on Linux, and any
// number of threads may decode at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/pixel.h"

// A rule a picture's size must pass, checked as soon as the file's header is read and
// again on the decoded picture. Null: every size the codecs accept.
using PictureSizeRule = bool (*)(int64_t width, int64_t height);

enum class PngReadStatus {
  Ok,
  Damaged,   // not a whole PNG (bad header, chunks, checksums, data, a 0 x 0 picture), or
             // larger than the framework holds (base/picture_size.h), as the image library says
  TooLarge,  // refused by the rule
  NoMemory,  // the rows or the decoder's own buffers could not be had
};

// Decoded rows: top-down 0xAARRGGBB, not premultiplied, Width pixels a row without
// padding, alpha 0xFF where the file has no transparency. Pixels is a block of
// AllocAlignedQuiet (base/memory.h) that whoever holds it frees with FreeAligned.
struct PngPixels {
  Pixel* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The chunks of a PNG file that stay true for its tile, whose pixels are the file's stored
// values mirrored: the colour space (iCCP, sRGB, gAMA, cHRM, cICP), the density (pHYs), the
// significant bits when they fit an 8-bit RGB or palette tile (sBIT of three values of 1 to
// 8) and the text (tEXt, zTXt, iTXt). Each is kept only as the image library kept it while
// decoding (see png_read.cpp), whole and unchanged: length, type, data and CRC as in the
// file, in the file's order. A profile or text whose data is larger than
// MaxCarriedChunkBytes is left out.
inline constexpr uint32_t MaxCarriedChunkBytes = 16u << 20;
struct PngCarriedChunks {
  std::vector<uint8_t> bytes;  // the kept chunks, one after another
  bool droppedLarge = false;   // a profile or text was left out for its size
};

// Decodes the whole PNG file in data[0, size), with the transforms of the image library's
// PNG decoder on Linux: palettes and grey to RGB, tRNS to alpha, 16-bit samples scaled to 8
// (rounded), interlaced files de-interlaced, no gamma correction. The chunk list is walked
// first (base/png_chunks.h); the size from the header is given to rule (when not null)
// before anything is allocated for the picture. width and height, when not null, receive
// the header's size once it is read (for the reason of a refusal); carried, when not null,
// the chunks a tile keeps (empty unless the file decoded). On failure out is empty.
PngReadStatus ReadPng(const uint8_t* data, size_t size, PictureSizeRule rule, PngPixels* out,
                      int64_t* width = nullptr, int64_t* height = nullptr,
                      PngCarriedChunks* carried = nullptr);
