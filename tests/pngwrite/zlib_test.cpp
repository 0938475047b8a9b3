// The PNG writer held to zlib and libpng: the block walker stops where zlib's inflate does,
// pictures at every stripe boundary read back by libpng, and the stripes' Adler-32 values
// combine as zlib combines them.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "fixture_pictures.h"
#include "png_reader.h"
#include "pngwrite/deflate_walk.h"
#include "pngwrite/pngwrite.h"
#include "pngwrite/stitch.h"
#include "pngwrite/stripes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's own reading of a whole stream, check value included; empty when it fails.
Bytes Inflated(const Bytes& stream, size_t expected) {
  Bytes out(expected + 1);
  uLongf size = uLongf(out.size());
  if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

// What zlib's inflate reports at block boundaries (Z_BLOCK), as the reference.
bool LastBlockByZlib(const Bytes& data, size_t* lastBlockBit, size_t* endBit) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = uInt(data.size());
  std::vector<uint8_t> sink(1 << 16);
  size_t blockStart = 0;
  bool found = false;
  for (;;) {
    stream.next_out = sink.data();
    stream.avail_out = uInt(sink.size());
    if (inflate(&stream, Z_BLOCK) != Z_OK) break;
    if (!(stream.data_type & 128)) continue;
    size_t bit = (data.size() - stream.avail_in) * 8 - size_t(stream.data_type & 7);
    if (stream.data_type & 64) {
      *lastBlockBit = blockStart;
      *endBit = bit;
      found = true;
      break;
    }
    blockStart = bit;
  }
  inflateEnd(&stream);
  return found;
}

Bytes ByLibdeflate(const Bytes& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  out.resize(
      libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

Bytes ByZlib(const Bytes& data, int level, int strategy) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&stream, uLong(data.size())) + 16);
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

// Streams of every kind of block: stored, fixed and dynamic, one or many, long codes
// included, from libdeflate and zlib.
std::vector<Bytes> WalkerStreams() {
  std::mt19937 random(3);
  std::vector<Bytes> encoded;
  for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(70000), size_t(900000)}) {
    Bytes data = fixtures::MixedRows(size, uint32_t(size));
    // Skewed bytes give long codes in the dynamic blocks.
    if (size == 70000)
      for (uint8_t& b : data) b = uint8_t(random() % 997 == 0 ? random() : random() % 4);
    for (int level : {0, 1, 6, 12}) encoded.push_back(ByLibdeflate(data, level));
    encoded.push_back(ByZlib(data, 0, Z_DEFAULT_STRATEGY));  // stored blocks
    encoded.push_back(ByZlib(data, 6, Z_FIXED));
    encoded.push_back(ByZlib(data, 9, Z_HUFFMAN_ONLY));
    encoded.push_back(ByZlib(data, 1, Z_RLE));
  }
  return encoded;
}

// The walker decodes codes without the bytes they stand for; it must stop where zlib's
// inflate stops.
TEST(PngWriterZlib, BlockWalkerAgreesWithZlib) {
  std::mt19937 random(3);
  int streams = 0;
  for (const Bytes& stream : WalkerStreams()) {
    size_t last = 0, end = 0, zlibLast = 0, zlibEnd = 0;
    ASSERT_TRUE(LastBlockByZlib(stream, &zlibLast, &zlibEnd));
    ASSERT_TRUE(pngwrite::FindLastBlock(stream.data(), stream.size(), &last, &end))
        << "stream " << streams;
    EXPECT_EQ(last, zlibLast) << "stream " << streams;
    EXPECT_EQ(end, zlibEnd) << "stream " << streams;
    // Cut short, it is refused; damaged, it is refused or read within its bytes.
    if (!stream.empty()) {
      EXPECT_FALSE(pngwrite::FindLastBlock(stream.data(), stream.size() - 1, &last, &end));
    }
    for (int damage = 0; damage < 20 && !stream.empty(); ++damage) {
      Bytes bad = stream;
      bad[random() % bad.size()] ^= uint8_t(1u << (random() % 8));
      if (pngwrite::FindLastBlock(bad.data(), bad.size(), &last, &end)) {
        EXPECT_LT(last, end);
        EXPECT_LE(end, bad.size() * 8);
      }
    }
    ++streams;
  }
}

// Two streams walked in step give what each gives alone, whichever of them stops first,
// in whatever state the other is left (after a length, its distance comes next), and
// when one of them is damaged or cut short.
TEST(PngWriterZlib, PairedWalkAgreesWithTheSingleOne) {
  std::vector<Bytes> streams = WalkerStreams();
  // Stripes of real size, of small values and short copies from far back, as filtered rows
  // are: long length and distance codes, so that a pair stops at every kind of point.
  for (uint32_t seed = 0; seed < 6; ++seed) {
    std::mt19937 random(50 + seed);
    Bytes rows(300000 + 77777 * seed);
    for (size_t i = 0; i < rows.size();) {
      size_t distance = 1 + random() % 30000;
      if (i >= distance && random() % 4 == 0) {
        for (size_t n = 3 + random() % 20; n > 0 && i < rows.size(); --n, ++i)
          rows[i] = rows[i - distance];
      } else {
        rows[i++] = uint8_t(random() % 16);
      }
    }
    streams.push_back(ByLibdeflate(rows, 6));
    streams.push_back(Bytes(streams.back().begin(), streams.back().end() - 1));  // cut short
  }
  std::mt19937 random(9);
  Bytes damaged = streams[streams.size() - 3];
  for (int k = 0; k < 5; ++k) damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
  streams.push_back(damaged);
  struct Alone {
    bool found;
    size_t last, end;
  };
  std::vector<Alone> alone;
  for (const Bytes& s : streams) {
    Alone a{};
    a.found = pngwrite::FindLastBlock(s.data(), s.size(), &a.last, &a.end);
    alone.push_back(a);
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    for (size_t j = 0; j < streams.size(); ++j) {
      const uint8_t* data[2] = {streams[i].data(), streams[j].data()};
      size_t size[2] = {streams[i].size(), streams[j].size()};
      size_t last[2], end[2];
      bool found[2];
      pngwrite::FindLastBlockOfTwo(data, size, last, end, found);
      size_t which[2] = {i, j};
      for (int k = 0; k < 2; ++k) {
        const Alone& a = alone[which[k]];
        ASSERT_EQ(found[k], a.found) << "streams " << i << " and " << j << ", " << k;
        if (a.found) {
          EXPECT_EQ(last[k], a.last) << "streams " << i << " and " << j << ", " << k;
          EXPECT_EQ(end[k], a.end) << "streams " << i << " and " << j << ", " << k;
        }
      }
    }
  }
}

// libpng's simplified reader, as 0xAARRGGBB words; empty when it refuses the file.
std::vector<uint32_t> ReadWithLibpng(const Bytes& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  if (image.warning_or_error) return {};
  return pixels;
}

// The concatenated IDAT data of a file.
Bytes ImageData(const Bytes& file) {
  Bytes out;
  for (size_t at = 8; at + 12 <= file.size();) {
    size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                    size_t(file[at + 2]) << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      out.insert(out.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return out;
}

struct BoundaryCase {
  const char* what;
  int32_t width;
  size_t stripeBytes;  // 1: one row a stripe
  int32_t height;      // rows, or when negative that many stripes of rows
  int32_t extraRows;   // added to the rows of -height stripes
};

TEST(PngWriterZlib, PicturesAtEveryStripeBoundaryReadBackByLibpngOnAnyNumberOfThreads) {
  // Widths 1, 7 and 333 make rows of 4, 22 and 1000 bytes as RGB, 5, 29 and 1333 as RGBA.
  const BoundaryCase cases[] = {
      {"one row", 7, 4096, 1, 0},
      {"one row a stripe, one row", 7, 1, 1, 0},
      {"one row a stripe, two rows", 7, 1, 2, 0},
      {"one row a stripe, many rows", 333, 1, 37, 0},
      {"exactly one stripe", 7, 4096, -1, 0},
      {"one stripe and one row", 7, 4096, -1, 1},
      {"last stripe short", 333, 20000, -4, -3},
      {"last stripe one row", 1, 256, -3, 1},
      {"whole stripes", 333, 20000, -3, 0},
      {"stripes of 600 KB", 333, 600000, -2, 7},
  };
  uint32_t seed = 1;
  for (const BoundaryCase& c : cases) {
    for (int filter : {-2, 4}) {
      for (bool alpha : {false, true}) {
        pngwrite::Settings settings;
        settings.stripeBytes = c.stripeBytes;
        settings.palette = false;  // the rows as colours, whatever they hold
        settings.filter = filter;  // the shipping choice, and Paeth on every row
        size_t rowBytes = size_t(c.width) * (alpha ? 4 : 3) + 1;
        int32_t stripeRows = pngwrite::StripeRows(rowBytes, c.stripeBytes);
        int32_t h = c.height > 0 ? c.height : -c.height * stripeRows + c.extraRows;
        if (c.stripeBytes == 1) {
          ASSERT_EQ(stripeRows, 1);
        }
        std::vector<uint32_t> pixels = fixtures::Photo(c.width, h, ++seed);
        Bytes sequential;
        for (int threads : {1, 3, 8}) {
          Bytes file = testpng::Write(pixels, c.width, h, alpha, settings, threads);
          ASSERT_FALSE(file.empty()) << c.what;
          if (threads == 1) {
            sequential = file;
            std::vector<uint32_t> read = ReadWithLibpng(file);
            ASSERT_EQ(read.size(), pixels.size()) << c.what << (alpha ? " RGBA" : " RGB");
            for (size_t i = 0; i < pixels.size(); ++i)
              ASSERT_EQ(read[i], alpha ? pixels[i] : pixels[i] | 0xFF000000u)
                  << c.what << (alpha ? " RGBA" : " RGB") << " pixel " << i;
          } else {
            ASSERT_EQ(file, sequential) << c.what << " on " << threads << " threads";
          }
        }
        // One stripe is the one libdeflate call a plain encoder makes: recompressing the
        // rows gives the same stream. Several stripes are not.
        Bytes stream = ImageData(sequential);
        size_t raw = rowBytes * size_t(h);
        Bytes rows = Inflated(stream, raw);
        ASSERT_EQ(rows.size(), raw) << c.what;
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(settings.level);
        Bytes again(libdeflate_zlib_compress_bound(compressor, raw));
        again.resize(
            libdeflate_zlib_compress(compressor, rows.data(), raw, again.data(), again.size()));
        libdeflate_free_compressor(compressor);
        EXPECT_EQ(again == stream, h <= stripeRows) << c.what;
      }
    }
  }
}

// The writer's own combination of Adler-32 values against zlib's, over lengths around the
// modulus and past 32 bits.
TEST(PngWriterZlib, AdlerCombinationAgreesWithZlib) {
  std::mt19937 random(21);
  const uint64_t lengths[] = {0, 1, 65520, 65521, 65522, 524288, 4000000000ull, 1ull << 33};
  for (uint64_t length : lengths)
    for (int k = 0; k < 20; ++k) {
      const uint32_t a = uint32_t(random() % 65521 | (random() % 65521) << 16);
      const uint32_t b = uint32_t(random() % 65521 | (random() % 65521) << 16);
      EXPECT_EQ(pngwrite::Adler32Combine(a, b, length),
                uint32_t(adler32_combine64(a, b, z_off64_t(length))))
          << length;
    }
}

}  // namespace
