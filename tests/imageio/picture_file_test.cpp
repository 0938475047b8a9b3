// Whole pictures for any thread: the size a header declares against each decoder, the size
// rule applied before decoding, the reasons of failed reads, and decodes on many threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/path_rules.h"
#include "base/picture_header.h"
#include "compat/gdiplus/picture.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"
#include "tests/imageio/test_files.h"
#include "tests/support/peak_resident.h"

namespace {

std::vector<uint8_t> Encoded(gdip::EncodeFunction encode, int32_t w, int32_t h) {
  std::vector<uint32_t> pixels(size_t(w) * h, 0xFF336699u);
  gdip::PixelSource source{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels.data()),
                           PixelFormat32bppRGB};
  gdip::ByteBuffer out;
  EXPECT_TRUE(encode(source, &out));
  return std::vector<uint8_t>(out.data, out.data + out.size);
}

using Kind = PictureFailure::Kind;

// The size PeekPictureSize reads, as two numbers.
bool PeekSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  PictureHeader header;
  const bool read = PeekPictureSize(data, size, &header);
  *width = header.width;
  *height = header.height;
  return read;
}

// The picture in path as the converter's workers read one: the file's bytes, then decoded.
// The kind of failure, None when the picture was read; reason gets its sentence.
Kind ReadPictureFile(const wchar_t* path, PictureSizeRule rule, DecodedPicture* picture,
                     std::wstring* reason) {
  std::vector<uint8_t> bytes;
  FileFailure unread;
  PictureFailure failure;
  picture->Clear();
  if (ReadFileBytes(path, &bytes, &unread))
    DecodePictureBytes(&bytes, rule, picture, &failure);
  else
    failure = PictureFailure::File(unread);
  *reason = PictureFailureText(failure);
  return failure.kind;
}

// The picture's rows without the lock's padding.
std::vector<Pixel> Rows(const DecodedPicture& picture) {
  std::vector<Pixel> rows;
  for (int32_t y = 0; y < picture.Height; ++y) {
    const Pixel* row = picture.Pixels + ptrdiff_t(y) * picture.Stride;
    rows.insert(rows.end(), row, row + picture.Width);
  }
  return rows;
}

TEST(PictureHeader, EveryFormatTellsItsSize) {
  struct Case {
    const char* name;
    gdip::EncodeFunction encode;
  } cases[] = {{"png", gdip::EncodePng},
               {"gif", gdip::EncodeGif},
               {"bmp", gdip::EncodeBmp},
               {"jpeg", gdip::EncodeJpeg},
               {"tiff", gdip::EncodeTiff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = Encoded(c.encode, 37, 21);
    int64_t w = 0, h = 0;
    ASSERT_TRUE(PeekSize(file.data(), file.size(), &w, &h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    // Cut inside the header: no size, and nothing read past the end.
    const size_t cut = std::string(c.name) == "jpeg" ? 20 : 9;
    EXPECT_FALSE(PeekSize(file.data(), cut, &w, &h));
  }
}

TEST(PictureHeader, HandMadeHeaders) {
  // A top-down BMP stores a negative height; a GIF's screen is what its decoder makes.
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[18] = 0x10;  // width 16
  const int32_t negative = -9;
  std::memcpy(&bmp[22], &negative, 4);
  int64_t w = 0, h = 0;
  ASSERT_TRUE(PeekSize(bmp.data(), bmp.size(), &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 9);
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x9C, 0x70, 0x17, 0, 0, 0};
  ASSERT_TRUE(PeekSize(gif, sizeof gif, &w, &h));
  EXPECT_EQ(w, 40000);
  EXPECT_EQ(h, 6000);
  const uint8_t text[] = "just some text";
  EXPECT_FALSE(PeekSize(text, sizeof text, &w, &h));
}

// A little-endian TIFF of 8-bit grey rows in one strip, its size given by the entries
// passed (tag, type, count, value); values of 8-byte types go after the directory.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count;
  uint64_t value;
};
std::vector<uint8_t> HandMadeTiff(std::vector<TiffEntry> size, uint32_t pixelBytes) {
  std::vector<TiffEntry> entries = size;
  const uint16_t Short = 3, Long = 4;
  for (TiffEntry e : {TiffEntry{258, Short, 1, 8},
                      {259, Short, 1, 1},
                      {262, Short, 1, 1},
                      {273, Long, 1, 0},
                      {277, Short, 1, 1},
                      {278, Long, 1, 0xFFFFFFFF},
                      {279, Long, 1, pixelBytes}})
    entries.push_back(e);
  const uint32_t directoryEnd = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  std::vector<uint8_t> extra;
  put(entries.size(), 2);
  for (const TiffEntry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    if (e.type >= 16) {  // does not fit the entry: stored after the directory
      put(directoryEnd + extra.size(), 4);
      for (int i = 0; i < 8; ++i) extra.push_back(uint8_t(e.value >> (8 * i)));
    } else if (e.tag == 273) {
      put(directoryEnd + 8 * std::count_if(entries.begin(), entries.end(),
                                           [](const TiffEntry& x) { return x.type >= 16; }),
          4);
    } else {
      put(e.value, 4);
    }
  }
  put(0, 4);
  file.insert(file.end(), extra.begin(), extra.end());
  file.resize(file.size() + pixelBytes, 0x80);
  return file;
}

// A GIF of a w x h image whose screen is made screenW x screenH and whose image descriptor
// is made to claim imageW x imageH.
std::vector<uint8_t> ResizedGif(int32_t w, int32_t h, uint16_t screenW, uint16_t screenH,
                                uint16_t imageW, uint16_t imageH) {
  std::vector<uint8_t> file = Encoded(gdip::EncodeGif, w, h);
  const uint8_t descriptor[] = {
      ',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
  auto at =
      std::search(file.begin() + 13, file.end(), std::begin(descriptor), std::end(descriptor));
  EXPECT_NE(at, file.end());
  if (at == file.end()) return file;
  const uint8_t sizes[] = {uint8_t(imageW), uint8_t(imageW >> 8), uint8_t(imageH),
                           uint8_t(imageH >> 8)};
  std::copy(std::begin(sizes), std::end(sizes), at + 5);
  const uint8_t screen[] = {uint8_t(screenW), uint8_t(screenW >> 8), uint8_t(screenH),
                            uint8_t(screenH >> 8)};
  std::copy(std::begin(screen), std::end(screen), file.begin() + 6);
  return file;
}

TEST(PictureHeader, AGifScreenOfNoSizeTakesItsFirstImage) {
  struct Case {
    uint16_t screenW, screenH;
    int64_t w, h;  // read and decoded
  } cases[] = {{0, 0, 3, 2}, {10, 0, 10, 2}, {0, 7, 3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenW << " x " << c.screenH);
    const std::vector<uint8_t> file = ResizedGif(3, 2, c.screenW, c.screenH, 3, 2);
    int64_t w = 0, h = 0;
    ASSERT_TRUE(PeekSize(file.data(), file.size(), &w, &h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    gdip::Decoded picture;
    ASSERT_TRUE(gdip::DecodeGif(file.data(), file.size(), &picture));
    EXPECT_EQ(picture.width, uint32_t(c.w));
    EXPECT_EQ(picture.height, uint32_t(c.h));
    gdip::FreeDecoded(&picture);
    // Cut before the image's size: none.
    EXPECT_FALSE(PeekSize(file.data(), 14, &w, &h));
  }
}

TEST(PictureHeader, TiffSizesAsTheDecoderTakesThem) {
  const uint16_t Byte = 1, Ascii = 2, Short = 3, Long = 4, Sbyte = 6, Sshort = 8, Slong = 9,
                 Long8 = 16, Slong8 = 17;
  struct Case {
    const char* name;
    std::vector<TiffEntry> size;
    bool read;  // a size, 3 x 2, read from the header and decoded
  } cases[] = {
      {"short", {{256, Short, 1, 3}, {257, Short, 1, 2}}, true},
      {"long, slong", {{256, Long, 1, 3}, {257, Slong, 1, 2}}, true},
      {"byte, sshort", {{256, Byte, 1, 3}, {257, Sshort, 1, 2}}, true},
      {"sbyte, slong", {{256, Sbyte, 1, 3}, {257, Slong, 1, 2}}, true},
      {"long8, slong8", {{256, Long8, 1, 3}, {257, Slong8, 1, 2}}, true},
      {"repeated: the first counts",
       {{256, Short, 1, 3}, {256, Short, 1, 9}, {257, Long, 1, 2}, {257, Long, 1, 7}},
       true},
      {"negative", {{256, Short, 1, 3}, {257, Slong, 1, 0xFFFFFFFE}}, false},
      {"past 32 bits", {{256, Long8, 1, 3 + (uint64_t(1) << 32)}, {257, Short, 1, 2}}, false},
      {"two values", {{256, Short, 2, 3}, {257, Short, 1, 2}}, false},
      {"text", {{256, Ascii, 1, 3}, {257, Short, 1, 2}}, false},
      {"no length", {{256, Short, 1, 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = HandMadeTiff(c.size, 6);
    int64_t w = 0, h = 0;
    EXPECT_EQ(PeekSize(file.data(), file.size(), &w, &h), c.read);
    gdip::Decoded picture;
    const bool decoded = gdip::DecodeTiff(file.data(), file.size(), &picture);
    EXPECT_EQ(decoded, c.read);
    if (c.read) {
      EXPECT_EQ(w, 3);
      EXPECT_EQ(h, 2);
    }
    if (decoded) {
      EXPECT_EQ(picture.width, 3u);
      EXPECT_EQ(picture.height, 2u);
      gdip::FreeDecoded(&picture);
    }
  }
}

bool Small(int64_t w, int64_t h) { return w >= 1 && h >= 1 && w <= 100 && h <= 100; }

class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override { AcquireGdiplus(); }
  void TearDown() override {
    while (SessionCount > 0) ReleaseGdiplus();
  }
};

TEST_F(PictureFile, ReadsAndRefusesWithAReason) {
  testfiles::Write("ok.png", Encoded(gdip::EncodePng, 30, 20));
  testfiles::Write("big.png", Encoded(gdip::EncodePng, 101, 2));
  testfiles::Write("damaged.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
  // Sizes the decoder never reaches: a height typed SLONG, a picture of no pixels, no bytes.
  testfiles::Write("slong.tif", HandMadeTiff({{256, 4, 1, 16384}, {257, 9, 1, 16383}}, 6));
  std::vector<uint8_t> none = Encoded(gdip::EncodePng, 1, 1);
  std::fill(none.begin() + 16, none.begin() + 24, 0);
  testfiles::Write("zero.png", none);
  testfiles::Write("empty.png", {});
  testfiles::Write("zero-screen.gif", ResizedGif(3, 2, 0, 0, 16384, 16384));
  ::mkfifo((testfiles::Folder() / "fifo.png").c_str(), 0600);
  struct Case {
    const char* name;
    Kind status;
    const wchar_t* reason;  // part of the reason
  } cases[] = {
      {"ok.png", Kind::None, L""},
      {"big.png", Kind::TooLarge, L"too large (101 x 2 pixels)"},
      {"damaged.png", Kind::NotAPicture, L"damaged"},
      {"slong.tif", Kind::TooLarge, L"too large (16384 x 16383 pixels)"},
      {"zero.png", Kind::NotAPicture, L"damaged"},
      {"empty.png", Kind::NotAPicture, L"damaged"},
      {"zero-screen.gif", Kind::TooLarge, L"too large (16384 x 16384 pixels)"},
      {"missing.png", Kind::SystemError, L"cannot find"},
      {"fifo.png", Kind::NotARegularFile, L""},  // refused at once, never waited on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture picture;
    std::wstring reason;
    const std::wstring path = testfiles::Path(c.name);
    EXPECT_EQ(ReadPictureFile(path.c_str(), Small, &picture, &reason), c.status);
    if (c.status == Kind::None) {
      EXPECT_EQ(picture.Width, 30);
      EXPECT_EQ(picture.Height, 20);
      EXPECT_EQ(Rows(picture), std::vector<Pixel>(600, 0xFF336699u));
      EXPECT_FALSE(picture.VaryingAlpha);
    } else {
      EXPECT_EQ(picture.Pixels, nullptr);
      EXPECT_FALSE(reason.empty());
      EXPECT_NE(reason.find(c.reason), std::wstring::npos)
          << std::string(reason.begin(), reason.end());
    }
  }
}

// Only the PNG signature picks the portable reader: a file of another kind under a .png name
// is still read by the image library, and bytes that are no picture get the same sentence
// from either road.
TEST_F(PictureFile, WhatIsNoPngInsideGoesThroughTheImageLibrary) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool read;
  } cases[] = {
      {"jpeg.png", Encoded(gdip::EncodeJpeg, 24, 16), true},
      {"bmp.png", Encoded(gdip::EncodeBmp, 24, 16), true},
      {"gif.png", Encoded(gdip::EncodeGif, 24, 16), true},
      {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, false},
      {"signature only.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture picture;
    PictureFailure failure;
    ASSERT_EQ(DecodePictureBytes(&c.file, nullptr, &picture, &failure), c.read);
    if (c.read) {
      EXPECT_EQ(picture.Width, 24);
      EXPECT_EQ(picture.Height, 16);
      EXPECT_FALSE(picture.VaryingAlpha);
    } else {
      EXPECT_EQ(PictureFailureText(failure),
                L"The file is damaged or is not a picture of a kind this program reads.");
    }
  }
}

// The loader the sprites use keeps the same reason, with the path, for its report.
TEST_F(PictureFile, TheLoaderKeepsWhyAFileFailed) {
  testfiles::Write("big2.png", Encoded(gdip::EncodePng, 101, 2));
  LoadSizeRule = Small;
  const std::wstring path = testfiles::Path("big2.png");
  EXPECT_EQ(LoadCurrentBitmap(path.c_str(), 0), 0);
  LoadSizeRule = nullptr;
  EXPECT_EQ(LoadFailure, ShownPath(path) + L"\nThe picture is too large (101 x 2 pixels).");
  EXPECT_EQ(LoadCurrentBitmap(path.c_str(), 0), 1);
  EXPECT_TRUE(LoadFailure.empty());
  ReleaseCurrentBitmap();
}

// Several threads read and encode at once, each getting exactly its own picture back.
TEST_F(PictureFile, ThreadsEncodeAndReadAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &ok] {
      const int32_t w = 50 + t, h = 40;
      std::vector<Pixel> pixels(size_t(w) * h);
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u + t);
      const gdip::PixelSource source{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels.data()),
                                     PixelFormat32bppRGB};
      gdip::ByteBuffer encoded;
      if (!gdip::EncodePng(source, &encoded)) return;
      const std::vector<uint8_t> bytes(encoded.data, encoded.data + encoded.size);
      const std::string name = "thread" + std::to_string(t) + ".png";
      testfiles::Write(name, bytes);
      DecodedPicture back;
      std::wstring reason;
      const std::wstring path = testfiles::Path(name);
      if (ReadPictureFile(path.c_str(), nullptr, &back, &reason) != Kind::None) return;
      ok[size_t(t)] = back.Width == w && back.Height == h && Rows(back) == pixels;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(8, 1));
}

// The source is held once: decoding a large picture grows the process by its 4 bytes a
// pixel and its file, never by a second copy of the pixels beside the decoder's. Measured
// in a child, whose peak starts where it forks.
TEST_F(PictureFile, TheDecodedSourceIsHeldOnce) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's own memory grows with every block";
#endif
  const int32_t w = 3000, h = 2000;
  const size_t sourceBytes = size_t(w) * h * 4;
  std::vector<uint8_t> file = Encoded(gdip::EncodePng, w, h);
  ASSERT_LT(file.size(), sourceBytes / 20) << "a flat picture compresses";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe[0]);
    size_t growth = 0;  // 0: the measure failed
    if (ResetPeakResident()) {
      const size_t before = PeakResident();
      DecodedPicture picture;
      PictureFailure failure;
      const bool ok = DecodePictureBytes(&file, nullptr, &picture, &failure);
      const size_t peak = PeakResident();
      bool same = ok && picture.Width == w && picture.Height == h && file.empty();
      for (int32_t y = 0; same && y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          same = same && picture.Pixels[ptrdiff_t(y) * picture.Stride + x] == 0xFF336699u;
      if (same) growth = peak - before;
    }
    (void)!write(pipe[1], &growth, sizeof growth);
    _exit(0);
  }
  close(pipe[1]);
  size_t growth = 0;
  ASSERT_EQ(read(pipe[0], &growth, sizeof growth), ssize_t(sizeof growth));
  close(pipe[0]);
  waitpid(child, nullptr, 0);
  ASSERT_GT(growth, 0u) << "the child decoded the picture and read its peak";
  // One copy and the codec's tables; a second copy would make 2 x the source.
  EXPECT_LT(growth, sourceBytes * 3 / 2) << growth / 1e6 << " MB";
  EXPECT_GT(growth, sourceBytes * 3 / 4) << growth / 1e6 << " MB";
}

// Only disk files are read, and what is none gets one sentence on every system. A name
// Windows keeps for a device is an ordinary file elsewhere.
TEST_F(PictureFile, OnlyDiskFilesAreRead) {
  testfiles::Write("COM1.png", Encoded(gdip::EncodePng, 3, 2));
  ::mkfifo((testfiles::Folder() / "pipe.png").c_str(), 0600);
  std::filesystem::create_directory(testfiles::Folder() / "folder.png");
  struct Case {
    std::wstring path;
    const wchar_t* reason;  // null: read
  } cases[] = {
      {testfiles::Path("COM1.png"), nullptr},
      {testfiles::Path("pipe.png"), NotARegularFileText},
      {L"/dev/null", NotARegularFileText},
      {L"/dev/zero", NotARegularFileText},  // a read would never end
      {testfiles::Path("folder.png"), L"Access is denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path);
    std::vector<uint8_t> bytes;
    FileFailure failure;
    EXPECT_EQ(ReadFileBytes(c.path.c_str(), &bytes, &failure), c.reason == nullptr);
    if (c.reason) {
      EXPECT_EQ(PictureFailureText(PictureFailure::File(failure)), c.reason);
      EXPECT_TRUE(bytes.empty());
    } else {
      EXPECT_EQ(bytes, testfiles::Read("COM1.png"));
    }
  }
}

}  // namespace
