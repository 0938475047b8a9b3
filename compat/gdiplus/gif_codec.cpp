// Our median cut: giflib's GifQuantizeBuffer rounds entries to 5 bits (a gradient off by 32).
// GIF through giflib's record API. Reading: the first frame, composited on a transparent
// canvas of the screen size with its local or the global palette, the transparency of its
// graphic control extension and interlaced row order, clipped to the canvas; giflib does
// not check indices against the palette, so we do. Writing: one frame with a palette of
// our own (exact when the picture has few enough colours, else a median cut) and, for
// pictures with alpha, a reserved transparent index.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/colour_hash.h"
#include "compat/gdiplus/picture.h"

namespace gdip {

namespace {

struct GifReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int ReadGif(GifFileType* gif, GifByteType* out, int count) {
  GifReader* r = static_cast<GifReader*>(gif->UserData);
  size_t left = r->size - r->position;
  size_t n = count < 0 ? 0 : size_t(count) < left ? size_t(count) : left;
  std::memcpy(out, r->data + r->position, n);
  r->position += n;
  return int(n);
}

int WriteGif(GifFileType* gif, const GifByteType* bytes, int count) {
  ByteBuffer* out = static_cast<ByteBuffer*>(gif->UserData);
  return out->Append(bytes, size_t(count)) ? count : 0;
}

// Skips the compressed data of an image that is not drawn.
bool SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Draws one image onto the canvas (allocated on the first call). Returns false for a
// damaged image.
bool DrawImage(GifFileType* gif, int transparent, Decoded* picture) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) return false;
  // Each code of the compressed data is 2 bits at least and gives 4096 pixels at most, so
  // an image the bytes left cannot fill is refused before a canvas is made for it.
  const GifReader* reader = static_cast<const GifReader*>(gif->UserData);
  if (uint64_t(frame.Width) * uint64_t(frame.Height) >
      uint64_t(reader->size - reader->position) * 16384)
    return false;
  if (!picture->pixels) {
    // A screen of no size takes the first image's extent; where that has no size either,
    // the picture has none.
    if ((gif->SWidth <= 0 && frame.Width == 0) || (gif->SHeight <= 0 && frame.Height == 0))
      return false;
    int64_t canvasW = gif->SWidth > 0 ? gif->SWidth : int64_t(frame.Left) + frame.Width;
    int64_t canvasH = gif->SHeight > 0 ? gif->SHeight : int64_t(frame.Top) + frame.Height;
    if (canvasW > MaxPictureSide || canvasH > MaxPictureSide ||
        !AllocDecoded(picture, uint32_t(canvasW), uint32_t(canvasH), /*clear=*/true))
      return false;
  }
  if (frame.Width == 0 || frame.Height == 0) {
    // Draws nothing; its data (if any) is passed over, and what follows decides the rest.
    SkipImageData(gif);
    return true;
  }
  if (!PictureSizeAllowed(uint32_t(frame.Width), uint32_t(frame.Height))) return false;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  uint32_t palette[256];
  int colours = map ? (map->ColorCount < 256 ? map->ColorCount : 256) : 0;
  for (int i = 0; i < 256; ++i) {
    if (i < colours && i != transparent) {
      const GifColorType& c = map->Colors[i];
      palette[i] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
    } else {
      palette[i] = 0;  // transparent, and indices past the palette (or with none at all)
    }
  }
  GifPixelType* line = static_cast<GifPixelType*>(std::malloc(size_t(frame.Width)));
  if (!line) return false;
  int64_t canvasW = picture->width, canvasH = picture->height;
  // Interlaced images store rows 0, 8, 16..., then 4, 12..., then 2, 6..., then 1, 3...
  static const int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
  int pass = 0, y = 0;
  bool ok = true;
  for (int i = 0; i < frame.Height; ++i) {
    if (DGifGetLine(gif, line, frame.Width) == GIF_ERROR) {
      ok = false;
      break;
    }
    int row = i;
    if (frame.Interlace) {
      while (y >= frame.Height) {
        ++pass;
        y = passStart[pass];
      }
      row = y;
      y += passStep[pass];
    }
    int64_t cy = int64_t(frame.Top) + row;
    if (cy >= canvasH) continue;
    uint32_t* out = picture->pixels + size_t(cy) * size_t(canvasW);
    for (int x = 0; x < frame.Width; ++x) {
      int64_t cx = int64_t(frame.Left) + x;
      if (cx >= canvasW) break;
      if (line[x] == transparent) continue;  // shows what is below
      out[cx] = palette[line[x]];
    }
  }
  std::free(line);
  return ok;
}

// The first frame: images are drawn in order until one that carries a graphic control
// extension (the one that times and disposes a frame) has been drawn; images without one
// build up the same frame, which is how pictures of more than 256 colours are stored.
bool ReadFirstFrame(GifFileType* gif, Decoded* picture) {
  int transparent = -1;
  bool controlled = false;
  bool drawn = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        transparent = (block[1] & 1) ? block[4] : -1;
        controlled = true;
      }
      bool ok = true;
      while (block && ok) ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
      if (!ok) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    const size_t descriptor = static_cast<const GifReader*>(gif->UserData)->position;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      // An image of no size draws nothing even when its (empty) data is cut off; but only
      // a descriptor whose offset and size were all read gives one (the rest is left over).
      const bool sized = static_cast<const GifReader*>(gif->UserData)->position - descriptor >= 8;
      if (!drawn && sized && (gif->Image.Width == 0 || gif->Image.Height == 0))
        drawn = DrawImage(gif, -1, picture);
      break;
    }
    // A damaged first image fails the picture; damage in a later one keeps what is drawn.
    if (!DrawImage(gif, transparent, picture)) {
      if (!drawn) return false;
      break;
    }
    drawn = true;
    if (controlled) break;
    transparent = -1;
  }
  if (!drawn) return false;
  bool alpha = false;
  for (size_t i = 0, n = size_t(picture->width) * picture->height; i < n && !alpha; ++i)
    alpha = picture->pixels[i] < 0xFF000000u;
  picture->hasAlpha = alpha;
  return true;
}

// Colour table of up to 256 entries with a lookup from colour to index.
struct Palette {
  GifColorType colours[256];
  int count = 0;
  int transparent = -1;
  // Open addressing over the exact colours seen; 0 marks an empty slot (colours are
  // stored with bit 24 set).
  uint32_t keys[ColourSlots] = {};
  uint8_t values[ColourSlots] = {};
  bool exact = true;

  int Find(uint32_t rgb) const {
    uint32_t key = rgb | 0x1000000u;
    for (uint32_t h = ColourSlot(rgb);; h = NextColourSlot(h)) {
      if (keys[h] == key) return values[h];
      if (keys[h] == 0) return -1;
    }
  }
  bool Add(uint32_t rgb, int limit) {
    uint32_t key = rgb | 0x1000000u;
    uint32_t h = ColourSlot(rgb);
    while (keys[h] != 0) {
      if (keys[h] == key) return true;
      h = NextColourSlot(h);
    }
    if (count >= limit) return false;
    keys[h] = key;
    values[h] = uint8_t(count);
    colours[count] = GifColorType{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    ++count;
    return true;
  }
};

// Median cut over a histogram of 5 bits a channel: the box holding the most pixels times
// its widest extent is split at its median along that extent, until the palette is full.
// Each entry is the mean of the pixels in its box; a pixel maps to its bin's box.
struct MedianCut {
  uint32_t count[32768] = {};
  uint64_t sum[32768][3] = {};
  uint8_t boxOf[32768] = {};

  static int Bin(uint32_t rgb) {
    return int(((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F));
  }

  struct Box {
    int lo[3], hi[3];
    uint64_t pixels;
  };

  void Measure(Box* b) const {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    uint64_t n = 0;
    for (int r = b->lo[0]; r <= b->hi[0]; ++r)
      for (int g = b->lo[1]; g <= b->hi[1]; ++g)
        for (int bl = b->lo[2]; bl <= b->hi[2]; ++bl) {
          uint32_t c = count[(r << 10) | (g << 5) | bl];
          if (!c) continue;
          n += c;
          int v[3] = {r, g, bl};
          for (int k = 0; k < 3; ++k) {
            if (v[k] < lo[k]) lo[k] = v[k];
            if (v[k] > hi[k]) hi[k] = v[k];
          }
        }
    b->pixels = n;
    if (n) {
      for (int k = 0; k < 3; ++k) {
        b->lo[k] = lo[k];
        b->hi[k] = hi[k];
      }
    }
  }

  int Build(GifColorType* colours, int limit) {
    Box boxes[256];
    int n = 1;
    boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
    Measure(&boxes[0]);
    while (n < limit) {
      int pick = -1, axis = 0;
      uint64_t best = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
          uint64_t extent = uint64_t(boxes[i].hi[k] - boxes[i].lo[k]);
          if (extent && boxes[i].pixels * extent > best) {
            best = boxes[i].pixels * extent;
            pick = i;
            axis = k;
          }
        }
      if (pick < 0) break;  // every box is a single bin
      Box& b = boxes[pick];
      // The median plane along the axis.
      uint64_t half = b.pixels / 2, seen = 0;
      int cut = b.lo[axis];
      for (int v = b.lo[axis]; v < b.hi[axis]; ++v) {
        Box slab = b;
        slab.lo[axis] = slab.hi[axis] = v;
        Measure(&slab);
        seen += slab.pixels;
        cut = v;
        if (seen >= half) break;
      }
      Box upper = b;
      upper.lo[axis] = cut + 1;
      b.hi[axis] = cut;
      Measure(&b);
      Measure(&upper);
      boxes[n++] = upper;
    }
    for (int i = 0; i < n; ++i) {
      uint64_t total[3] = {0, 0, 0}, pixels = 0;
      for (int r = boxes[i].lo[0]; r <= boxes[i].hi[0]; ++r)
        for (int g = boxes[i].lo[1]; g <= boxes[i].hi[1]; ++g)
          for (int bl = boxes[i].lo[2]; bl <= boxes[i].hi[2]; ++bl) {
            int bin = (r << 10) | (g << 5) | bl;
            boxOf[bin] = uint8_t(i);
            pixels += count[bin];
            for (int k = 0; k < 3; ++k) total[k] += sum[bin][k];
          }
      if (!pixels) pixels = 1;
      colours[i] = GifColorType{uint8_t(total[0] / pixels), uint8_t(total[1] / pixels),
                                uint8_t(total[2] / pixels)};
    }
    return n;
  }
};

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (!gif) return false;
  bool ok = gif->SWidth >= 0 && gif->SHeight >= 0 && ReadFirstFrame(gif, picture);
  DGifCloseFile(gif, &error);
  if (!ok) FreeDecoded(picture);
  return ok;
}

bool EncodeGif(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  size_t w = size_t(source.width), h = size_t(source.height);
  uint32_t* argb = static_cast<uint32_t*>(std::malloc(w * h * 4));
  uint8_t* indices = static_cast<uint8_t*>(std::malloc(w * h));
  Palette* palette = new (std::nothrow) Palette;
  MedianCut* cut = nullptr;
  bool ok = argb && indices && palette;
  if (ok) {
    for (int32_t y = 0; y < source.height; ++y) source.Row(y, argb + size_t(y) * w);
    // Pixels under half opacity become the transparent index.
    bool transparency = false;
    if (source.HasAlpha())
      for (size_t i = 0; i < w * h && !transparency; ++i) transparency = argb[i] < 0x80000000u;
    int limit = transparency ? 255 : 256;
    for (size_t i = 0; i < w * h && palette->exact; ++i)
      if (argb[i] >= 0x80000000u || !transparency)
        palette->exact = palette->Add(argb[i] & 0xFFFFFF, limit);
    if (!palette->exact) {
      cut = new (std::nothrow) MedianCut;
      ok = cut != nullptr;
      if (ok) {
        for (size_t i = 0; i < w * h; ++i) {
          if (transparency && argb[i] < 0x80000000u) continue;
          int bin = MedianCut::Bin(argb[i]);
          cut->count[bin] += 1;
          cut->sum[bin][0] += (argb[i] >> 16) & 0xFF;
          cut->sum[bin][1] += (argb[i] >> 8) & 0xFF;
          cut->sum[bin][2] += argb[i] & 0xFF;
        }
        palette->count = cut->Build(palette->colours, limit);
      }
    }
    if (transparency) {
      palette->transparent = palette->count;
      palette->colours[palette->count++] = GifColorType{0, 0, 0};
    }
    for (size_t i = 0; ok && i < w * h; ++i) {
      if (transparency && argb[i] < 0x80000000u)
        indices[i] = uint8_t(palette->transparent);
      else
        indices[i] = uint8_t(palette->exact ? palette->Find(argb[i] & 0xFFFFFF)
                                            : cut->boxOf[MedianCut::Bin(argb[i])]);
    }
  }
  if (ok && palette) {
    int bits = 1;
    while ((1 << bits) < palette->count) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    int error = 0;
    GifFileType* gif = map ? EGifOpen(out, WriteGif, &error) : nullptr;
    ok = gif != nullptr;
    if (ok) {
      std::memset(map->Colors, 0, sizeof(GifColorType) * size_t(1 << bits));
      std::memcpy(map->Colors, palette->colours, sizeof(GifColorType) * size_t(palette->count));
      EGifSetGifVersion(gif, true);
      ok = EGifPutScreenDesc(gif, source.width, source.height, bits, 0, map) != GIF_ERROR;
      if (ok && palette->transparent >= 0) {
        GifByteType control[4] = {0x01, 0, 0, GifByteType(palette->transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
      }
      ok = ok &&
           EGifPutImageDesc(gif, 0, 0, source.width, source.height, false, nullptr) != GIF_ERROR;
      for (size_t y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indices + y * w, source.width) != GIF_ERROR;
      if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    }
    GifFreeMapObject(map);
  }
  std::free(argb);
  std::free(indices);
  delete palette;
  delete cut;
  return ok && !out->failed;
}

}  // namespace gdip
