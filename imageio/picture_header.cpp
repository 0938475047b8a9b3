/*
 * Finds a picture's declared size by matching its signature and reading the dimensions from the
 * header, without decoding pixels. PeekPictureSize reads PNG, GIF and BMP sizes at fixed offsets
 * itself, and hands JPEG and TIFF to Jpeg and Tiff, which walk segments or directory entries and
 * rely on the signature being checked already. The outputs may have been written even when the
 * result is false, so they count only on true.
 */
#include "imageio/picture_header.h"

#include <cstring>

namespace {

// Unsigned before the shift, so Big32's top byte never meets a sign bit. Bytes 01 2C give 300
// here, 11265 in Little16.
uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little32(const uint8_t* p) { return Little16(p + 2) << 16 | Little16(p); }

// The count is explicit because a signature may hold a zero byte, where strlen would stop short.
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
    // C4, C8 and CC fall inside the frame range but are not frame headers.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > size) return false;
      *height = Big16(data + at + 5);
      *width = Big16(data + at + 7);
      return true;
    }
    if (marker == 0xDA || length < 2) return false;  // image data before any frame header
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  return false;
}

bool Tiff(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  const bool little = data[0] == 'I';
  auto u16 = [&](size_t at) { return little ? Little16(data + at) : Big16(data + at); };
  auto u32 = [&](size_t at) { return little ? Little32(data + at) : Big32(data + at); };
  const size_t ifd = u32(4);
  if (ifd < 8 || ifd + 2 > size) return false;
  const size_t count = u16(ifd);
  bool haveWidth = false, haveHeight = false;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > size) return false;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    if (tag != 256 && tag != 257) continue;
    uint32_t value;
    // A 16-bit value fills the first two bytes of the four-byte field in either byte order, so a
    // big-endian file read as 32 bits would give a wrong size.
    if (type == 3)
      value = u16(entry + 8);
    else if (type == 4)
      value = u32(entry + 8);
    else
      return false;
    if (tag == 256) {
      *width = value;
      haveWidth = true;
    } else {
      *height = value;
      haveHeight = true;
    }
    if (haveWidth && haveHeight) return true;
  }
  return false;
}

}  // namespace

bool PeekPictureSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8)) {
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    *width = Big32(data + 16);
    *height = Big32(data + 20);
    return true;
  }
  if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) {
    if (size < 10) return false;
    *width = Little16(data + 6);
    *height = Little16(data + 8);
    // A screen of no size takes the first image's extent, which only the decoder finds.
    return *width > 0 && *height > 0;
  }
  if (Starts(data, size, "BM", 2)) {
    if (size < 26) return false;
    const uint32_t header = Little32(data + 14);
    if (header == 12) {
      *width = Little16(data + 18);
      *height = Little16(data + 20);
    } else {
      *width = int32_t(Little32(data + 18));
      // Widened to 64 bits first, since -2147483648 has no positive 32-bit counterpart.
      const int64_t h = int32_t(Little32(data + 22));
      *height = h < 0 ? -h : h;  // negative: rows stored top-down
    }
    return true;
  }
  if (Starts(data, size, "\xFF\xD8\xFF", 3)) return Jpeg(data, size, width, height);
  if (Starts(data, size, "II*\0", 4) || Starts(data, size, "MM\0*", 4)) {
    return size >= 8 && Tiff(data, size, width, height);
  }
  return false;
}
