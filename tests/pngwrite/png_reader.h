// What the writer's tests read its files with on every system: a reader of our own for the
// files it writes (8-bit RGB and RGBA, palettes of 1 to 8 bits, no interlacing), on
// libdeflate's decompressor, which checks the stream's Adler-32, and every chunk's CRC.
#pragma once
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pngwrite/pngwrite.h"

namespace testpng {

using Bytes = std::vector<uint8_t>;

class VectorSink : public pngwrite::ByteSink {
 public:
  Bytes bytes;
  bool Reserve(size_t n) override {
    bytes.reserve(n);
    return true;
  }
  bool Append(const void* data, size_t count) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return true;
  }
};

// pixels as 0xAARRGGBB words, written with settings on threads threads; empty on failure.
inline Bytes Write(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool alpha,
                   const pngwrite::Settings& settings, int threads) {
  pngwrite::MemoryRows rows(pixels.data(), w, h, ptrdiff_t(w) * 4, alpha);
  VectorSink sink;
  // Failure gives an empty vector, which Read then rejects for want of a signature.
  if (!pngwrite::WritePng(rows, settings, threads, &sink)) return {};
  return sink.bytes;
}

struct Image {
  int32_t width = 0, height = 0;
  int colourType = -1, depth = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB; 0xFF alpha without alpha
};

inline uint32_t BigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Picks whichever of left (a), above (b) and above left (c) lies nearest to a + b - c; ties go to
// a, then b, and a decoder must keep that order. With 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and the result is 20.
inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p,
            pc = p > c ? p - c : c - p;
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// False when the file is not one this reader takes or is damaged anywhere.
inline bool Read(const Bytes& file, Image* image) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return false;
  Bytes stream;
  uint32_t palette[256] = {};
  bool ended = false;
  for (size_t at = 8; !ended;) {
    // 12 bytes are the length, type and CRC of a chunk without data. The length is checked against
    // what is left before at moves on, so at never passes the end and the subtraction cannot wrap.
    if (file.size() - at < 12) return false;
    const size_t length = BigEndian(&file[at]);
    if (length > file.size() - at - 12) return false;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = type + 4;
    // The CRC covers the type and the data but not the length field, hence 4 + length.
    if (libdeflate_crc32(0, type, 4 + length) != BigEndian(data + length)) return false;
    if (!std::memcmp(type, "IHDR", 4)) {
      if (length != 13) return false;
      image->width = int32_t(BigEndian(data));
      image->height = int32_t(BigEndian(data + 4));
      image->depth = data[8];
      image->colourType = data[9];
      if (data[10] || data[11] || data[12]) return false;
    } else if (!std::memcmp(type, "PLTE", 4)) {
      for (size_t i = 0; i < length / 3; ++i)
        palette[i] = 0xFF000000u | uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 |
                     data[3 * i + 2];
    } else if (!std::memcmp(type, "IDAT", 4)) {
      // The zlib stream may be split between IDAT chunks at any byte, so the pieces are joined
      // before inflating.
      stream.insert(stream.end(), data, data + length);
    } else if (!std::memcmp(type, "IEND", 4)) {
      ended = at + 12 == file.size();
      if (!ended) return false;
    }
    at += 12 + length;
  }
  const int channels = image->colourType == 2 ? 3 : image->colourType == 6 ? 4 : 1;
  if (channels == 1 && image->colourType != 3) return false;
  const size_t w = size_t(image->width), h = size_t(image->height);
  // Rows are padded to whole bytes: 257 pixels of 4 bits are 1028 bits and take 129 bytes.
  const size_t n = (w * size_t(channels) * size_t(image->depth) + 7) / 8;
  // Filters look back to the same channel of the pixel on the left, or a single byte back for
  // palette pictures, whose pixels may be smaller than a byte.
  const size_t bpp = channels == 1 ? 1 : size_t(channels);
  Bytes raw((n + 1) * h);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  const bool inflated = libdeflate_zlib_decompress(d, stream.data(), stream.size(), raw.data(),
                                                   raw.size(), &got) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  // Because got is passed, libdeflate also reports success for output shorter than the buffer, so
  // the size has to be compared as well.
  if (!inflated || got != raw.size()) return false;
  // The row above the first one counts as zeros.
  Bytes prev(n, 0), cur(n);
  image->pixels.assign(w * h, 0);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = &raw[y * (n + 1)];
    for (size_t i = 0; i < n; ++i) {
      // The left neighbour comes from cur, not from the filtered row, so bytes must be restored
      // from left to right.
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int predicted;
      switch (row[0]) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: return false;
      }
      cur[i] = uint8_t(row[1 + i] + predicted);
    }
    for (size_t x = 0; x < w; ++x) {
      uint32_t& p = image->pixels[y * w + x];
      if (channels == 1) {
        const size_t bit = x * size_t(image->depth);
        // The leftmost pixel sits in the highest bits: at depth 4, pixel 0 is shifted down by 4
        // and pixel 1 by 0, then both are masked with 15.
        const int index =
            (cur[bit / 8] >> (8 - image->depth - int(bit % 8))) & ((1 << image->depth) - 1);
        p = palette[index];
      } else {
        const uint8_t* c = &cur[x * size_t(channels)];
        p = uint32_t(channels == 4 ? c[3] : 0xFF) << 24 | uint32_t(c[0]) << 16 |
            uint32_t(c[1]) << 8 | c[2];
      }
    }
    prev.swap(cur);
  }
  return true;
}

}  // namespace testpng
