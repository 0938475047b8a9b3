/*
 * Collects an opaque picture's distinct colours in a hash table, numbers them in ascending order,
 * and turns rows into packed indices by looking colours up in that table. FindPalette must succeed
 * before IndexOf or PackIndices is used, since it fills the keys and indices they read. Both sides
 * mask off the top byte, so a colour hashes alike in each.
 */
#include "pngwrite/palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/colour_hash.h"

namespace pngwrite {

namespace {

// Inserts key (colour + 1) if absent; the number of keys after, or -1 past 256.
int Insert(uint32_t* keys, int count, uint32_t colour) {
  for (uint32_t slot = ColourSlot(colour);; slot = NextColourSlot(slot)) {
    if (keys[slot] == colour + 1) return count;
    if (keys[slot] == 0) {
      // Tested only once the colour proves absent, so a full palette still accepts repeats of its
      // 256 colours.
      if (count == 256) return -1;
      keys[slot] = colour + 1;
      return count + 1;
    }
  }
}

}  // namespace

int Palette::IndexOf(uint32_t colour) const {
  for (uint32_t slot = ColourSlot(colour);; slot = NextColourSlot(slot)) {
    if (keys[slot] == colour + 1) return indices[slot];
    if (keys[slot] == 0) return -1;
  }
}

bool FindPalette(const RowSource& source, Palette* palette) {
  if (source.alpha || source.width <= 0 || source.height <= 0) return false;
  uint32_t* row = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  if (!row) return false;
  std::memset(palette->keys, 0, sizeof palette->keys);
  int count = 0;
  // No masked colour has this value, so the first pixel is always looked up.
  uint32_t last = 0xFFFFFFFFu;  // runs of one colour are common: skip the table for them
  for (int32_t y = 0; y < source.height && count >= 0; ++y) {
    source.Row(y, row);
    for (int32_t x = 0; x < source.width; ++x) {
      const uint32_t colour = row[x] & 0xFFFFFFu;
      if (colour == last) continue;
      last = colour;
      count = Insert(palette->keys, count, colour);
      if (count < 0) break;
    }
  }
  std::free(row);
  if (count < 0) return false;
  palette->count = 0;
  for (uint32_t slot = 0; slot < ColourSlots; ++slot)
    if (palette->keys[slot]) palette->colours[palette->count++] = palette->keys[slot] - 1;
  // Sorting makes the indices independent of slot order; the keys stay where they are, so the
  // probes below find each one.
  std::sort(palette->colours, palette->colours + palette->count);
  for (int i = 0; i < palette->count; ++i) {
    const uint32_t colour = palette->colours[i];
    for (uint32_t slot = ColourSlot(colour);; slot = NextColourSlot(slot))
      if (palette->keys[slot] == colour + 1) {
        palette->indices[slot] = uint8_t(i);
        break;
      }
  }
  palette->depth = palette->count <= 2 ? 1 : palette->count <= 4 ? 2 : palette->count <= 16 ? 4 : 8;
  return true;
}

void PackIndices(const Palette& palette, const uint32_t* colours, int32_t width, uint8_t* out) {
  const int depth = palette.depth;
  std::memset(out, 0, (size_t(width) * size_t(depth) + 7) / 8);
  uint32_t last = 0xFFFFFFFFu;
  int index = 0;
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t colour = colours[x] & 0xFFFFFFu;
    if (colour != last) {  // runs of one colour are common: look it up once
      last = colour;
      // The palette must hold every colour of the row: -1 would set bits of neighbouring pixels.
      index = palette.IndexOf(colour);
    }
    const size_t bit = size_t(x) * size_t(depth);
    // Depth divides 8, so no index straddles two bytes. At depth 2, pixel 5 starts at bit 10: byte
    // 1, shifted left by 4.
    out[bit / 8] |= uint8_t(index << (8 - depth - int(bit % 8)));
  }
}

}  // namespace pngwrite
