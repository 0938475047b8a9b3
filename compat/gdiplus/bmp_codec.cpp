// Ours, though SDL reads BMP too: small, every size checked against the file first, and fuzzed.
// BMP of our own: the reader takes the 12, 40, 52, 56, 108 and 124-byte headers, 1, 4, 8,
// 16, 24 and 32 bits per pixel, BI_RGB, BI_BITFIELDS, RLE8 and RLE4, top-down and
// bottom-up rows; the writer writes 24-bit BI_RGB. Every read is checked against the
// file's size, and the size of the pixel data against the file before any allocation.
#include <cstdlib>
#include <cstring>

#include "base/picture_header.h"
#include "compat/gdiplus/picture.h"

namespace gdip {

namespace {

enum : uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    int top = 31;
    while (!((m >> top) & 1)) --top;
    int bits = top - shift + 1;
    max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  }
  uint32_t Get(uint32_t pixel, uint32_t absent) const {
    if (!mask) return absent;
    uint64_t v = (pixel & mask) >> shift;
    return uint32_t((v * 255 + max / 2) / max);
  }
};

struct Layout {
  int32_t width = 0;
  int32_t height = 0;  // positive
  bool topDown = false;
  uint32_t bpp = 0;
  uint32_t compression = 0;
  Channel r, g, b, a;
  uint32_t palette[256];
  uint32_t paletteCount = 0;
};

// Reads the header at data[0, size) (a packed DIB; its sides as every reader of the header
// takes them, base/picture_header.h); bits is set to where the pixel data starts when the
// header does not say (fileOffset 0).
bool ParseHeader(const uint8_t* data, size_t size, Layout* l, size_t* bitsOffset) {
  DibSides sides;
  if (!ReadDibSides(data, size, &sides)) return false;
  const uint32_t headerSize = sides.headerBytes;
  if (headerSize > size) return false;
  size_t paletteEntryBytes = 4;
  uint32_t coloursUsed = 0;
  if (headerSize == 12) {
    l->width = int32_t(sides.width);
    l->height = int32_t(sides.height);
    if (Read16(data + 8) != 1) return false;
    l->bpp = Read16(data + 10);
    l->compression = BiRgb;
    paletteEntryBytes = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    const int64_t w = sides.width, h = sides.height;
    if (Read16(data + 12) != 1) return false;
    l->bpp = Read16(data + 14);
    l->compression = Read32(data + 16);
    coloursUsed = Read32(data + 32);
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;
    l->width = int32_t(w);
    l->topDown = h < 0;
    l->height = int32_t(h < 0 ? -h : h);
    if (headerSize == 64) return false;  // OS/2 2.x headers use other compression numbers
  } else {
    return false;
  }
  if (!PictureSizeAllowed(uint32_t(l->width), uint32_t(l->height))) return false;

  size_t offset = headerSize;
  uint32_t bpp = l->bpp;
  switch (l->compression) {
    case BiRgb:
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
      break;
    case BiRle8:
      if (bpp != 8 || l->topDown) return false;
      break;
    case BiRle4:
      if (bpp != 4 || l->topDown) return false;
      break;
    case BiBitfields:
    case BiAlphaBitfields:
      if (bpp != 16 && bpp != 32) return false;
      break;
    default: return false;
  }

  if (l->compression == BiBitfields || l->compression == BiAlphaBitfields) {
    // The masks sit in the header from the 52-byte version on, else right after it. The
    // 52-byte header holds three: alpha bit fields with it have no alpha mask, and the
    // bytes after the header (a palette or pixels) are never taken for one.
    size_t maskCount = l->compression == BiAlphaBitfields ? 4 : 3;
    const uint8_t* masks;
    if (headerSize >= 52) {
      masks = data + 40;
      maskCount = headerSize >= 56 ? 4 : 3;
    } else {
      if (size - offset < maskCount * 4) return false;
      masks = data + offset;
      offset += maskCount * 4;
    }
    l->r.Set(Read32(masks));
    l->g.Set(Read32(masks + 4));
    l->b.Set(Read32(masks + 8));
    l->a.Set(maskCount == 4 ? Read32(masks + 12) : 0);
  } else if (bpp == 16) {
    l->r.Set(0x7C00);
    l->g.Set(0x03E0);
    l->b.Set(0x001F);
  } else if (bpp == 32 || bpp == 24) {
    l->r.Set(0xFF0000);
    l->g.Set(0x00FF00);
    l->b.Set(0x0000FF);
  }
  if (headerSize >= 108 && l->compression == BiRgb && bpp == 32) {
    // A colour space header without bit fields: the fourth byte is not alpha.
    l->a.Set(0);
  }

  if (bpp <= 8) {
    uint32_t count = coloursUsed ? coloursUsed : (1u << bpp);
    if (count > (1u << bpp)) count = 1u << bpp;
    if ((size - offset) / paletteEntryBytes < count) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + offset + i * paletteEntryBytes;
      l->palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
    // Indices past the table read as black.
    for (uint32_t i = count; i < 256; ++i) l->palette[i] = 0xFF000000u;
    l->paletteCount = count;
    offset += size_t(paletteEntryBytes) * count;
  } else if (coloursUsed) {
    // An optional colour table ahead of true-colour pixels is skipped.
    size_t skip = size_t(coloursUsed) * 4;
    if (coloursUsed > 256 || size - offset < skip) return false;
    offset += skip;
  }
  *bitsOffset = offset;
  return true;
}

bool DecodeUncompressed(const Layout& l, const uint8_t* bits, size_t available, Decoded* picture) {
  uint64_t rowBytes = ((uint64_t(l.width) * l.bpp + 31) / 32) * 4;
  if (rowBytes * uint64_t(l.height) > available) return false;  // file too short
  if (!AllocDecoded(picture, uint32_t(l.width), uint32_t(l.height))) return false;
  bool alpha = l.a.mask != 0;
  // Files whose alpha field is zero everywhere mean opaque (many writers leave it empty).
  uint32_t alphaSeen = 0;
  for (int32_t row = 0; row < l.height; ++row) {
    const uint8_t* s = bits + size_t(row) * rowBytes;
    int32_t y = l.topDown ? row : l.height - 1 - row;
    uint32_t* out = picture->pixels + size_t(y) * uint32_t(l.width);
    switch (l.bpp) {
      case 1:
      case 4:
      case 8: {
        uint32_t perByte = 8 / l.bpp, mask = (1u << l.bpp) - 1;
        for (int32_t x = 0; x < l.width; ++x) {
          uint32_t byte = s[x / perByte];
          uint32_t shift = 8 - l.bpp * (x % perByte + 1);
          out[x] = l.palette[(byte >> shift) & mask];
        }
        break;
      }
      case 16:
      case 24:
      case 32: {
        uint32_t bytes = l.bpp / 8;
        for (int32_t x = 0; x < l.width; ++x) {
          const uint8_t* p = s + size_t(x) * bytes;
          uint32_t v = bytes == 2   ? Read16(p)
                       : bytes == 3 ? (Read16(p) | (uint32_t(p[2]) << 16))
                                    : Read32(p);
          uint32_t a = l.a.Get(v, 255);
          alphaSeen |= a;
          out[x] = (a << 24) | (l.r.Get(v, 0) << 16) | (l.g.Get(v, 0) << 8) | l.b.Get(v, 0);
        }
        break;
      }
    }
  }
  if (alpha && alphaSeen == 0) {
    for (size_t i = 0, n = size_t(l.width) * size_t(l.height); i < n; ++i)
      picture->pixels[i] |= 0xFF000000u;
    alpha = false;
  }
  picture->hasAlpha = alpha;
  return true;
}

// Run-length data: pairs (count, index) for runs, escapes 0 0 end of line, 0 1 end of
// picture, 0 2 dx dy move, 0 n n literal indices padded to a whole word. Pixels the data
// never reaches stay transparent.
bool DecodeRle(const Layout& l, const uint8_t* bits, size_t available, Decoded* picture) {
  // A few bytes can leave a whole picture untouched, so bound the size by the data: no
  // real file packs more than a kilobyte of pixels into one byte.
  if (uint64_t(l.width) * uint64_t(l.height) > uint64_t(available) * 1024 + (1u << 20))
    return false;
  if (!AllocDecoded(picture, uint32_t(l.width), uint32_t(l.height))) return false;
  std::memset(picture->pixels, 0, size_t(l.width) * size_t(l.height) * 4);
  bool four = l.compression == BiRle4;
  int64_t x = 0, row = 0;  // row counts from the bottom
  size_t i = 0;
  bool complete = true;  // every pixel written
  auto put = [&](uint32_t index) {
    if (x < l.width && row < l.height)
      picture->pixels[size_t(l.height - 1 - row) * uint32_t(l.width) + size_t(x)] =
          l.palette[index];
    ++x;
  };
  while (row < l.height) {
    if (available - i < 2) return false;  // data ends without an end-of-picture mark
    uint32_t count = bits[i], value = bits[i + 1];
    i += 2;
    if (count > 0) {
      for (uint32_t k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      if (x < l.width) complete = false;
      x = 0;
      ++row;
    } else if (value == 1) {  // end of picture
      if (row < l.height) complete = complete && row == l.height - 1 && x >= l.width;
      break;
    } else if (value == 2) {  // move
      if (available - i < 2) return false;
      x += bits[i];
      row += bits[i + 1];
      i += 2;
      complete = false;
    } else {  // literal run of value indices
      size_t bytes = four ? (value + 1) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (available - i < padded) return false;
      for (uint32_t k = 0; k < value; ++k)
        put(four ? ((k & 1) ? bits[i + k / 2] & 0xF : bits[i + k / 2] >> 4) : bits[i + k]);
      i += padded;
    }
  }
  picture->hasAlpha = !complete;
  return true;
}

bool DecodeDib(const uint8_t* data, size_t size, size_t fileOffset, Decoded* picture) {
  *picture = Decoded{};
  Layout l;
  size_t bitsOffset = 0;
  if (!ParseHeader(data, size, &l, &bitsOffset)) return false;
  // A file names where its pixels start; trust it when it points inside the file and past
  // the tables.
  if (fileOffset >= bitsOffset && fileOffset < size) bitsOffset = fileOffset;
  if (bitsOffset > size) return false;
  bool ok = (l.compression == BiRle8 || l.compression == BiRle4)
                ? DecodeRle(l, data + bitsOffset, size - bitsOffset, picture)
                : DecodeUncompressed(l, data + bitsOffset, size - bitsOffset, picture);
  if (!ok) FreeDecoded(picture);
  return ok;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t offBits = Read32(data + 10);
  return DecodeDib(data + 14, size - 14, offBits >= 14 ? offBits - 14 : 0, picture);
}

bool DecodePackedDib(const uint8_t* data, size_t size, Decoded* picture) {
  return DecodeDib(data, size, 0, picture);
}

bool EncodeBmp(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  uint64_t rowBytes = (uint64_t(source.width) * 3 + 3) & ~uint64_t(3);
  uint64_t imageBytes = rowBytes * uint64_t(source.height);
  uint64_t fileBytes = 54 + imageBytes;
  if (fileBytes > 0xFFFFFFFFu) return false;
  if (!out->Reserve(size_t(fileBytes))) return false;
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, uint32_t(fileBytes));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, uint32_t(source.width));
  Put32(header + 22, uint32_t(source.height));  // bottom-up
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 30, BiRgb);
  Put32(header + 34, uint32_t(imageBytes));
  Put32(header + 38, 3780);  // 96 dots per inch
  Put32(header + 42, 3780);
  out->Append(header, sizeof header);
  uint32_t* argb = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  if (!argb) {
    out->failed = true;
    return false;
  }
  for (int32_t row = source.height - 1; row >= 0; --row) {
    source.Row(row, argb);
    uint8_t* d = out->data + out->size;
    for (int32_t x = 0; x < source.width; ++x) {
      d[3 * x] = uint8_t(argb[x]);
      d[3 * x + 1] = uint8_t(argb[x] >> 8);
      d[3 * x + 2] = uint8_t(argb[x] >> 16);
    }
    std::memset(d + size_t(source.width) * 3, 0, size_t(rowBytes) - size_t(source.width) * 3);
    out->size += size_t(rowBytes);
  }
  std::free(argb);
  return true;
}

}  // namespace gdip
