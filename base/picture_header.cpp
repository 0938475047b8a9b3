#include "base/picture_header.h"

#include <cstring>

#include "base/png_chunks.h"

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little32(const uint8_t* p) { return Little16(p + 2) << 16 | Little16(p); }

bool Starts(const uint8_t* data, size_t size, const char* magic, size_t count) {
  return size >= count && std::memcmp(data, magic, count) == 0;
}

bool Jpeg(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // no length
      continue;
    }
    const size_t length = Big16(data + at + 2);
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > size) return false;
      *height = Big16(data + at + 5);
      *width = Big16(data + at + 7);
      return true;
    }
    if (marker == 0xDA || length < 2) return false;  // image data before any frame header
    at += 2 + length;
  }
  return false;
}

// The screen's size; a side of no size takes the first image's extent (its offset plus
// its size; none when the image has no size on that side either), as the decoder sizes
// its canvas: found by walking the extensions up to the first image descriptor, each a
// label and sub-blocks of a length byte each.
bool Gif(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  *width = Little16(data + 6);
  *height = Little16(data + 8);
  if (*width > 0 && *height > 0) return true;
  if (size < 13) return false;
  size_t at = 13;
  if (data[10] & 0x80) at += size_t(3) << ((data[10] & 7) + 1);  // global colour table
  while (at < size) {
    if (data[at] == ',') {
      if (size - at < 9) return false;
      const uint32_t imageW = Little16(data + at + 5), imageH = Little16(data + at + 7);
      if ((*width == 0 && imageW == 0) || (*height == 0 && imageH == 0)) return false;
      if (*width == 0) *width = int64_t(Little16(data + at + 1)) + imageW;
      if (*height == 0) *height = int64_t(Little16(data + at + 3)) + imageH;
      return true;
    }
    if (data[at] != '!' || size - at < 2) return false;  // the end, or no record the decoder reads
    at += 2;
    for (;;) {
      if (at >= size) return false;
      const size_t length = data[at];
      at += 1 + length;
      if (length == 0) break;
    }
  }
  return false;
}

// The first image's width and length as the TIFF decoder takes them: from classic or big
// files, each tag's first entry (later ones are passed over), one value of any integer
// type, signed ones not negative and none past 32 bits. Anything else the decoder refuses,
// and so is no size here.
bool Tiff(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  const bool little = data[0] == 'I';
  const bool big = data[2] == '+' || data[3] == '+';
  auto u16 = [&](uint64_t at) { return little ? Little16(data + at) : Big16(data + at); };
  auto u32 = [&](uint64_t at) { return little ? Little32(data + at) : Big32(data + at); };
  auto u64 = [&](uint64_t at) {
    const uint64_t a = u32(at), b = u32(at + 4);
    return little ? b << 32 | a : a << 32 | b;
  };
  // Offsets are checked as they are read: no sum below can wrap.
  auto fits = [&](uint64_t at, uint64_t count) { return at <= size && count <= size - at; };
  uint64_t ifd;
  if (big) {
    if (!fits(0, 16) || u16(4) != 8 || u16(6) != 0) return false;
    ifd = u64(8);
  } else {
    ifd = u32(4);
  }
  const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, inlineBytes = big ? 8 : 4;
  if (ifd < 8 || !fits(ifd, countBytes)) return false;
  const uint64_t count = big ? u64(ifd) : u16(ifd);
  bool haveWidth = false, haveHeight = false;
  for (uint64_t i = 0; i < count && !(haveWidth && haveHeight); ++i) {
    if ((size - ifd - countBytes) / entryBytes <= i) return false;  // directory cut short
    const uint64_t entry = ifd + countBytes + entryBytes * i;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    if ((tag != 256 || haveWidth) && (tag != 257 || haveHeight)) continue;
    const uint64_t values = big ? u64(entry + 4) : u32(entry + 4);
    if (values != 1) return false;
    uint64_t at = entry + (big ? 12 : 8);
    int64_t value;
    switch (type) {
      case 1: value = data[at]; break;          // BYTE
      case 6: value = int8_t(data[at]); break;  // SBYTE
      case 3: value = u16(at); break;           // SHORT
      case 8: value = int16_t(u16(at)); break;  // SSHORT
      case 4:
      case 13: value = u32(at); break;          // LONG, IFD
      case 9: value = int32_t(u32(at)); break;  // SLONG
      case 16:
      case 17:
      case 18: {  // LONG8, SLONG8, IFD8
        if (inlineBytes < 8) {
          at = u32(at);
          if (!fits(at, 8)) return false;
        }
        const uint64_t v = u64(at);
        if ((type == 17 && int64_t(v) < 0) || v > 0xFFFFFFFFu) return false;
        value = int64_t(v);
        break;
      }
      default: return false;
    }
    if (value < 0) return false;
    if (tag == 256) {
      *width = value;
      haveWidth = true;
    } else {
      *height = value;
      haveHeight = true;
    }
  }
  return haveWidth && haveHeight;
}

}  // namespace

PictureFormat PictureFormatOf(const uint8_t* data, size_t size) {
  if (StartsWithPngSignature(data, size)) return PictureFormat::Png;
  if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) return PictureFormat::Gif;
  if (Starts(data, size, "BM", 2)) return PictureFormat::Bmp;
  if (Starts(data, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (Starts(data, size, "II*\0", 4) || Starts(data, size, "MM\0*", 4)) return PictureFormat::Tiff;
  if (Starts(data, size, "II+\0", 4) || Starts(data, size, "MM\0+", 4))
    return PictureFormat::BigTiff;
  return PictureFormat::None;
}

bool ReadDibSides(const uint8_t* dib, size_t size, DibSides* sides) {
  if (size < 12) return false;
  sides->headerBytes = Little32(dib);
  if (sides->headerBytes == 12) {
    sides->width = Little16(dib + 4);
    sides->height = Little16(dib + 6);
  } else {
    sides->width = int32_t(Little32(dib + 4));
    sides->height = int32_t(Little32(dib + 8));
  }
  return true;
}

bool PeekPictureSize(const uint8_t* data, size_t size, PictureHeader* header) {
  *header = PictureHeader{};
  header->format = PictureFormatOf(data, size);
  int64_t* width = &header->width;
  int64_t* height = &header->height;
  switch (header->format) {
    case PictureFormat::None: return false;
    case PictureFormat::Png:
      if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
      *width = Big32(data + 16);
      *height = Big32(data + 20);
      if (size >= 26) {
        header->pngBitDepth = data[24];
        header->pngColourType = data[25];
      }
      return true;
    case PictureFormat::Gif:
      if (size < 10) return false;
      return Gif(data, size, width, height);
    case PictureFormat::Bmp: {
      DibSides sides;
      if (size < 14 + 12 || !ReadDibSides(data + 14, size - 14, &sides)) return false;
      *width = sides.width;
      *height = sides.height < 0 ? -sides.height : sides.height;  // negative: rows top-down
      return true;
    }
    case PictureFormat::Jpeg: return Jpeg(data, size, width, height);
    case PictureFormat::Tiff:
    case PictureFormat::BigTiff: return size >= 8 && Tiff(data, size, width, height);
  }
  return false;
}
