// The PNG writer on every system: the bytes it made before it became a library of its own,
// the same bytes on any number of threads and from several callers at once, pictures at
// every edge (one row, one column, odd sizes, stripe boundaries) read back, and the pieces
// of the stitched stream.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "pngwrite/deflate_walk.h"
#include "pngwrite/filters.h"
#include "pngwrite/pngwrite.h"
#include "pngwrite/stitch.h"
#include "pngwrite/stripes.h"
#include "fixture_pictures.h"
#include "png_reader.h"

namespace {

using testpng::Bytes;

pngwrite::Settings SettingsOf(const fixtures::Case& c) {
  pngwrite::Settings s;
  s.level = c.level;
  s.filter = c.filter;
  s.stripeBytes = c.stripeBytes;
  s.palette = c.palette;
  return s;
}

// Sizes and FNV-1a hashes of what compat's encoder wrote for the fixture pictures before
// the writer left it (the same pictures, settings and seeds).
struct Kept {
  size_t size;
  uint64_t hash;
};
constexpr Kept KeptFiles[] = {
    {114430u, 0xaa3a7d16162c2f86ull},  // photograph, RGB
    {104658u, 0x8294a61c8e348797ull},  // photograph, varying alpha
    {826786u, 0xa5cef257736658a8ull},  // four stripes
    {5617u, 0x26832e096d8a51feull},    // five colours, 4-bit palette
    {745u, 0x09a9a38467a49880ull},     // two colours, 1-bit palette
    {30982u, 0x629bea8a84c63575ull},   // 200 colours over stripes of 8 KB
    {86378u, 0x586085d59073c632ull},   // level 6, up/sub/Paeth, stripes of 20 KB
    {7596u, 0x57525a676c7c351cull},    // few colours as RGB, Paeth, level 1
    {106726u, 0xf130f15190650f9eull},  // the shipping settings, photograph
    {28183u, 0xfe645858e08d39eaull},   // the shipping settings, 200 colours
};
static_assert(std::size(KeptFiles) == std::size(fixtures::Cases));
// The last two cases are the shipping settings: a change of them comes with their bytes.
static_assert(pngwrite::Settings{}.level == 7 && pngwrite::Settings{}.filter == -3 &&
              pngwrite::Settings{}.stripeBytes == (512 << 10) && pngwrite::Settings{}.palette);

TEST(PngWriter, WritesTheBytesItWroteBefore) {
  uint32_t seed = 40;
  for (size_t i = 0; i < std::size(fixtures::Cases); ++i) {
    const fixtures::Case& c = fixtures::Cases[i];
    const std::vector<uint32_t> pixels = fixtures::PictureOf(c, ++seed);
    for (int threads : {1, 4}) {
      const Bytes file = testpng::Write(pixels, c.width, c.height, c.alpha, SettingsOf(c), threads);
      ASSERT_FALSE(file.empty()) << c.what;
      EXPECT_EQ(file.size(), KeptFiles[i].size) << c.what << " on " << threads << " threads";
      EXPECT_EQ(fixtures::Fnv(file.data(), file.size()), KeptFiles[i].hash)
          << c.what << " on " << threads << " threads";
    }
  }
}

struct EdgeCase {
  const char* what;
  int32_t width;
  size_t stripeBytes;
  int32_t height;     // rows, or when negative that many stripes of rows
  int32_t extraRows;  // added to the rows of -height stripes
};

// Every picture is read back as written, as colours and as a palette, and the same bytes
// come on any number of threads.
// The per-row choices: a row climbing by 100 a pixel (grey) leaves Sub one byte value
// repeated, few bits however large the value, while the raw bytes, unfiltered or Up (the
// row above a top row is zeros), are spread but small. The sum of signed bytes takes the
// raw bytes; the entropy choice takes Sub (Paeth ties with it, and the earlier one wins);
// on the second row, a copy of the first, Up's zeros win either way.
TEST(PngWriter, RowFilterChoices) {
  constexpr int32_t w = 64;
  std::vector<uint32_t> pixels(2 * w);
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t v = uint32_t(100 * x) & 0xFF;
    pixels[size_t(x)] = pixels[size_t(w + x)] = 0xFF000000u | v << 16 | v << 8 | v;
  }
  const pngwrite::MemoryRows rows(pixels.data(), w, 2, w * 4, false);
  const struct {
    int filter;
    uint8_t first, second;
  } cases[] = {{-1, 0, 2}, {-3, 1, 2}, {-2, 2, 2}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out(2 * (3 * w + 1));
    ASSERT_TRUE(pngwrite::FilterRows(rows, nullptr, c.filter, 0, 2, out.data()));
    EXPECT_EQ(out[0], c.first) << "filter setting " << c.filter;
    EXPECT_EQ(out[3 * w + 1], c.second) << "filter setting " << c.filter;
  }
}

TEST(PngWriter, PicturesAtEveryEdgeReadBackOnAnyNumberOfThreads) {
  const EdgeCase cases[] = {
      {"one pixel", 1, 512 << 10, 1, 0},          {"one row", 301, 512 << 10, 1, 0},
      {"one column", 1, 512 << 10, 301, 0},       {"odd sizes", 333, 512 << 10, 77, 0},
      {"one row a stripe", 7, 1, 9, 0},           {"exactly one stripe", 7, 4096, -1, 0},
      {"one stripe and one row", 7, 4096, -1, 1}, {"last stripe short", 333, 20000, -4, -3},
      {"last stripe one row", 1, 256, -3, 1},     {"whole stripes", 333, 20000, -3, 0},
  };
  uint32_t seed = 1;
  for (const EdgeCase& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {  // RGB, RGBA, palette
      const bool alpha = kind == 1;
      pngwrite::Settings settings;
      settings.stripeBytes = c.stripeBytes;
      const size_t rowBytes = size_t(c.width) * (alpha ? 4 : 3) + 1;
      const int32_t stripeRows = pngwrite::StripeRows(rowBytes, c.stripeBytes);
      const int32_t h = c.height > 0 ? c.height : -c.height * stripeRows + c.extraRows;
      std::vector<uint32_t> pixels = kind == 2 ? fixtures::FewColours(c.width, h, 3, ++seed)
                                               : fixtures::Photo(c.width, h, ++seed);
      if (kind == 0) settings.palette = false;
      Bytes first;
      for (int threads : {1, 3, 8}) {
        const Bytes file = testpng::Write(pixels, c.width, h, alpha, settings, threads);
        ASSERT_FALSE(file.empty()) << c.what;
        if (threads > 1) {
          ASSERT_EQ(file, first) << c.what << " kind " << kind << " on " << threads << " threads";
          continue;
        }
        first = file;
        testpng::Image image;
        ASSERT_TRUE(testpng::Read(file, &image)) << c.what << " kind " << kind;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, h);
        EXPECT_EQ(image.colourType, kind == 0 ? 2 : kind == 1 ? 6 : 3) << c.what;
        for (size_t i = 0; i < pixels.size(); ++i)
          ASSERT_EQ(image.pixels[i], alpha ? pixels[i] : pixels[i] | 0xFF000000u)
              << c.what << " kind " << kind << " pixel " << i;
      }
    }
  }
}

TEST(PngWriter, EncodesFromSeveralThreadsAtOnceMatchTheSequentialOnes) {
  pngwrite::Settings settings;
  settings.stripeBytes = 3000;
  struct Job {
    int32_t w, h;
    bool alpha;
    std::vector<uint32_t> pixels;
    Bytes expected;
  };
  std::vector<Job> jobs;
  for (int i = 0; i < 6; ++i) {
    int32_t w = 50 + 37 * i, h = 90 + 23 * i;
    jobs.push_back({w, h, i % 2 == 1, fixtures::Photo(w, h, uint32_t(100 + i)), {}});
  }
  for (Job& job : jobs)
    job.expected = testpng::Write(job.pixels, job.w, job.h, job.alpha, settings, 1);
  // More callers than threads, and fewer: the helpers serve whoever is writing.
  for (int threads : {4, 12}) {
    std::vector<int> wrong(jobs.size(), 0);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < jobs.size(); ++i)
      callers.emplace_back([&, i] {
        for (int round = 0; round < 5; ++round) {
          const Job& job = jobs[(i + size_t(round)) % jobs.size()];
          if (testpng::Write(job.pixels, job.w, job.h, job.alpha, settings, threads) !=
              job.expected)
            ++wrong[i];
        }
      });
    for (std::thread& t : callers) t.join();
    for (size_t i = 0; i < jobs.size(); ++i)
      EXPECT_EQ(wrong[i], 0) << threads << " threads, caller " << i;
  }
}

// A size the format cannot hold is refused before anything is written.
TEST(PngWriter, RefusesSizesTheFormatCannotHold) {
  struct Case {
    int64_t width, height;
    bool writable;
  } cases[] = {{1, 1, true},
               {0, 5, false},
               {5, 0, false},
               {-1, 5, false},
               {65535, 65535, true},
               {int64_t(1) << 31, 1, false},
               {1, int64_t(1) << 31, false},
               {(int64_t(1) << 29), 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(pngwrite::SizeWritable(c.width, c.height), c.writable)
        << c.width << " x " << c.height;
  std::vector<uint32_t> pixel(1);
  pngwrite::MemoryRows empty(pixel.data(), 0, 1, 4, false);
  testpng::VectorSink sink;
  EXPECT_FALSE(pngwrite::WritePng(empty, pngwrite::Settings{}, 1, &sink));
  EXPECT_TRUE(sink.bytes.empty());
}

// A sink that refuses at its nth byte ends the writing with false, on any number of threads.
TEST(PngWriter, ASinkThatRefusesEndsTheWriting) {
  class Refusing : public pngwrite::ByteSink {
   public:
    explicit Refusing(size_t limit) : limit_(limit) {}
    bool Reserve(size_t) override { return true; }
    bool Append(const void*, size_t count) override { return (taken_ += count) <= limit_; }

   private:
    size_t limit_, taken_ = 0;
  };
  const std::vector<uint32_t> pixels = fixtures::Photo(300, 200, 8);
  pngwrite::Settings settings;
  settings.stripeBytes = 20000;
  const size_t whole = testpng::Write(pixels, 300, 200, false, settings, 1).size();
  for (size_t limit : {size_t(0), size_t(20), whole / 2, whole - 1})
    for (int threads : {1, 4}) {
      pngwrite::MemoryRows rows(pixels.data(), 300, 200, 1200, false);
      Refusing sink(limit);
      EXPECT_FALSE(pngwrite::WritePng(rows, settings, threads, &sink)) << limit;
    }
}

// A sink that keeps the file as blocks is handed the compressed stream's pieces as they
// were made, so the file is never held twice: every byte of image data comes by Adopt,
// except from a piece longer than a chunk (a stripe of one very long row), which is cut.
// Either way the file is the one a copying sink receives, and it reads back.
TEST(PngWriter, TheStreamsPiecesReachTheSinkUncopied) {
  class Counting : public pngwrite::BlockFile {
   public:
    size_t adopted = 0;
    bool Adopt(uint8_t* block, size_t count) override {
      adopted += count;
      return BlockFile::Adopt(block, count);
    }
  };
  struct Case {
    const char* what;
    int32_t width, height;
    bool cut;  // pieces longer than a chunk
  } cases[] = {{"photo of many chunks", 1100, 900, false},
               {"rows over a megabyte", 400000, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> pixels = fixtures::Photo(c.width, c.height, 5);
    std::mt19937 noise(7);  // rows that do not compress, so a row's piece is as long as it
    if (c.cut)
      for (uint32_t& p : pixels) p = 0xFF000000u | (noise() & 0xFFFFFFu);
    pngwrite::Settings settings;
    settings.stripeBytes = 64 << 10;
    for (int threads : {1, 4}) {
      pngwrite::MemoryRows rows(pixels.data(), c.width, c.height, ptrdiff_t(c.width) * 4, false);
      Counting blocks;
      ASSERT_TRUE(pngwrite::WritePng(rows, settings, threads, &blocks));
      const Bytes file = blocks.Joined();
      EXPECT_EQ(file.size(), blocks.size());
      EXPECT_EQ(file, testpng::Write(pixels, c.width, c.height, false, settings, threads));
      size_t imageData = 0, chunks = 0;
      for (size_t at = 8; at + 12 <= file.size(); at += 12 + testpng::BigEndian(&file[at]))
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
          imageData += testpng::BigEndian(&file[at]);
          ++chunks;
        }
      EXPECT_GT(chunks, 1u);
      if (c.cut)
        EXPECT_LT(blocks.adopted, imageData);
      else
        EXPECT_EQ(blocks.adopted, imageData);
      testpng::Image image;
      ASSERT_TRUE(testpng::Read(file, &image));
      for (uint32_t& p : pixels) p |= 0xFF000000u;
      EXPECT_TRUE(image.pixels == pixels);
    }
  }
}

// The combined Adler-32 of two runs is the Adler-32 of the runs one after the other,
// whatever their lengths (none, less than the modulus, a multiple of it, more).
TEST(PngWriterStitch, AdlerValuesCombineAsTheJoinedBytesSum) {
  std::mt19937 random(11);
  Bytes data(300000);
  for (uint8_t& b : data) b = uint8_t(random() % 3 == 0 ? 0xFF : random());
  const size_t splits[][2] = {{0, 0},      {0, 10},         {10, 0},
                              {1, 1},      {65521, 65521},  {65520, 131042},
                              {5, 200000}, {250000, 50000}, {131042, 1}};
  for (const auto& split : splits) {
    const uint8_t* a = data.data();
    const uint8_t* b = data.data() + split[0];
    const uint32_t first = uint32_t(libdeflate_adler32(1, a, split[0]));
    const uint32_t second = uint32_t(libdeflate_adler32(1, b, split[1]));
    const uint32_t joined = uint32_t(libdeflate_adler32(1, a, split[0] + split[1]));
    EXPECT_EQ(pngwrite::Adler32Combine(first, second, split[1]), joined)
        << split[0] << " + " << split[1];
  }
}

struct RowsOf {
  const Bytes* data;
  size_t rowBytes;
};

bool CopyRowsFrom(const void* context, int32_t first, int32_t count, uint8_t* out) {
  const RowsOf* rows = static_cast<const RowsOf*>(context);
  std::memcpy(out, rows->data->data() + size_t(first) * rows->rowBytes,
              size_t(count) * rows->rowBytes);
  return true;
}

TEST(PngWriterStitch, StreamInflatesToTheRowsOnAnyNumberOfThreads) {
  const size_t rowBytes = 4001;
  const int32_t rows = 700;  // 131 rows a stripe: five full stripes and a short one
  const size_t stripeBytes = 512 << 10;
  Bytes data = fixtures::MixedRows(rowBytes * rows, 5);
  // The test is only as good as its stripes: each must hold several deflate blocks.
  {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    size_t stripe = rowBytes * size_t(pngwrite::StripeRows(rowBytes, stripeBytes));
    Bytes packed(libdeflate_deflate_compress_bound(compressor, stripe));
    size_t size =
        libdeflate_deflate_compress(compressor, data.data(), stripe, packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    size_t lastBlock = 0, end = 0;
    ASSERT_TRUE(pngwrite::FindLastBlock(packed.data(), size, &lastBlock, &end));
    EXPECT_GT(lastBlock, 0u);
    EXPECT_EQ((end + 7) / 8, size);
    EXPECT_TRUE(packed[lastBlock / 8] & (1 << (lastBlock % 8)));  // the final bit
    EXPECT_FALSE(pngwrite::FindLastBlock(packed.data(), size - 1, &lastBlock, &end));
  }
  RowsOf source{&data, rowBytes};
  Bytes first;
  for (int threads : {1, 2, 7}) {
    pngwrite::ZlibPieces pieces;
    ASSERT_TRUE(pngwrite::CompressInStripes(CopyRowsFrom, &source, rowBytes, rows, 6, stripeBytes,
                                            threads, &pieces));
    EXPECT_EQ(pieces.count, 6u + 2u);  // header, six stripes, check value
    Bytes stream;
    for (size_t i = 0; i < pieces.count; ++i)
      stream.insert(stream.end(), pieces.data[i], pieces.data[i] + pieces.size[i]);
    EXPECT_EQ(stream.size(), pieces.total);
    if (!first.empty()) {
      EXPECT_EQ(stream, first) << threads << " threads";
      continue;
    }
    first = stream;
    Bytes out(data.size());
    size_t got = 0;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    EXPECT_EQ(
        libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got),
        LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(got, data.size());
    EXPECT_TRUE(out == data);
  }
}

}  // namespace
