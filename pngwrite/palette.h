// Pictures of few colours as PNG palette images: an opaque picture of at most 256 colours
// is written as indices into a table of its colours, at the smallest bit depth that holds
// them (1, 2, 4 or 8 bits), which is what other encoders do for screenshots, game art and
// icons, and often a third of the size of the same rows as RGB.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/colour_hash.h"
#include "pngwrite/pngwrite.h"

namespace pngwrite {

struct Palette {
  uint32_t colours[256];  // 0x00RRGGBB, in ascending order
  int count = 0;
  int depth = 8;  // bits per index
  // Colour to index: open addressing (base/colour_hash.h), key colour + 1 (0 is free).
  uint32_t keys[ColourSlots];
  uint8_t indices[ColourSlots];
  int IndexOf(uint32_t colour) const;
};

// The picture's colours when it has no alpha and at most 256 colours; false otherwise.
// Reads every pixel of such a picture, and stops at the 257th colour of any other.
bool FindPalette(const RowSource& source, Palette* palette);

// Bytes of one indexed row, the filter byte included.
inline size_t IndexedRowBytes(int32_t width, int depth) {
  return 1 + (size_t(width) * size_t(depth) + 7) / 8;
}

// One row's colours (0xAARRGGBB, alpha ignored) as packed indices, most significant bits
// first, the unused low bits of the last byte zero. For any thread: reads only palette.
void PackIndices(const Palette& palette, const uint32_t* colours, int32_t width, uint8_t* out);

}  // namespace pngwrite
