// The converter's PNG reader: the PNG conformance suite read exactly as the image library's
// GDI+ road reads it (on Linux that road itself; as a Windows program, the pixels the Linux
// build's road gave, dumped by tests/wine/png_reference), damaged files refused, the size
// rule applied from the header before anything is decoded, and a want of memory told apart
// from damage.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/png_read.h"
#include "base/memory.h"
#include "base/png_chunks.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imageio/imageio.h"
#include "imageio/picture_file.h"
#endif

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What a read gave: the rows, or nothing when the file was refused.
struct Rows {
  bool read = false;
  int32_t width = 0, height = 0;
  std::vector<Pixel> pixels;
  bool operator==(const Rows&) const = default;
};

Rows ReadWithTheReader(const std::vector<uint8_t>& file) {
  Rows rows;
  PngPixels out;
  if (ReadPng(file.data(), file.size(), nullptr, &out) != PngReadStatus::Ok) return rows;
  rows.read = true;
  rows.width = out.Width;
  rows.height = out.Height;
  rows.pixels.assign(out.Pixels, out.Pixels + size_t(out.Width) * size_t(out.Height));
  FreeAligned(out.Pixels);
  return rows;
}

fs::path Suite() {
  if (const char* folder = std::getenv("PLENWICK_PNG_SUITE")) return fs::path(folder);
#if defined(PLENWICK_FIXTURES)
  return fs::path(PLENWICK_FIXTURES) / "pngsuite";
#else
  return {};
#endif
}

// The suite's files, "<folder>/<name>.png", in name order.
std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(Suite(), error))
    for (const auto& file : fs::directory_iterator(folder.path(), error))
      if (file.path().extension() == ".png") files.push_back(file.path());
  std::sort(files.begin(), files.end());
  return files;
}

#if defined(_WIN32)
// The Linux build's GDI+ road, dumped as "<folder>-<name>.argb" (width, height, rows) or
// "<folder>-<name>.refused" into PLENWICK_PNG_REFERENCE.
bool HaveReference() { return std::getenv("PLENWICK_PNG_REFERENCE") != nullptr; }
Rows Reference(const fs::path& file) {
  const fs::path base = fs::path(std::getenv("PLENWICK_PNG_REFERENCE")) /
                        (file.parent_path().filename().string() + "-" + file.stem().string());
  Rows rows;
  const std::vector<uint8_t> dump = ReadAll(base.string() + ".argb");
  if (dump.size() < 8) {
    EXPECT_TRUE(fs::exists(base.string() + ".refused")) << "no reference for " << file;
    return rows;
  }
  rows.read = true;
  std::memcpy(&rows.width, dump.data(), 4);
  std::memcpy(&rows.height, dump.data() + 4, 4);
  rows.pixels.resize((dump.size() - 8) / 4);
  std::memcpy(rows.pixels.data(), dump.data() + 8, rows.pixels.size() * 4);
  return rows;
}
#else
// The GDI+ road of today's image library, on the same bytes.
bool HaveReference() { return true; }
Rows Reference(const fs::path& file) {
  Rows rows;
  std::vector<uint8_t> bytes = ReadAll(file);
  PictureFailure failure;
  Gdiplus::GpBitmap* bitmap = BitmapFromFileBytes(&bytes, nullptr, &failure);
  DecodedPicture picture;
  if (!bitmap || !picture.Adopt(bitmap)) return rows;
  rows.read = true;
  rows.width = picture.Width;
  rows.height = picture.Height;
  for (int32_t y = 0; y < picture.Height; ++y) {
    const Pixel* row = picture.Pixels + ptrdiff_t(y) * picture.Stride;
    rows.pixels.insert(rows.pixels.end(), row, row + picture.Width);
  }
  return rows;
}
#endif

class PortablePngReader : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    AcquireGdiplus();
#endif
  }
  void TearDown() override {
#if !defined(_WIN32)
    while (SessionCount > 0) ReleaseGdiplus();
#endif
  }
};

// Every colour type and depth, palettes, tRNS, gamma chunks, interlacing, odd sizes, chunk
// orders, zlib settings, and the damaged files: the same pixels or the same refusal.
TEST_F(PortablePngReader, ReadsTheSuiteAsTheImageLibraryDoes) {
  const std::vector<fs::path> files = SuiteFiles();
  if (files.empty())
    GTEST_SKIP() << "the PNG conformance suite was not fetched (" << Suite() << ")";
  if (!HaveReference()) GTEST_SKIP() << "no reference pixels (PLENWICK_PNG_REFERENCE)";
  int read = 0, refused = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Rows want = Reference(file);
    const Rows got = ReadWithTheReader(ReadAll(file));
    EXPECT_EQ(got.read, want.read);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels) << "the pixels differ";
    // The suite names its damaged files x...; the rest are valid.
    EXPECT_EQ(got.read, file.filename().string()[0] != 'x');
    (got.read ? read : refused) += 1;
  }
  EXPECT_GT(read, 150);
  EXPECT_GT(refused, 10);
}

// ---- hand-made files ---------------------------------------------------------------

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  Put32(out, uint32_t(crc32(0, out->data() + start, uInt(out->size() - start))));
}

// A w x h 8-bit RGB file of grey level g, its rows compressed with zlib; header says
// headerW x headerH (the real size unless given).
std::vector<uint8_t> RgbFile(uint32_t w, uint32_t h, uint8_t g, uint32_t headerW = 0,
                             uint32_t headerH = 0) {
  std::vector<uint8_t> file(PngSignature, PngSignature + 8);
  std::vector<uint8_t> header;
  Put32(&header, headerW ? headerW : w);
  Put32(&header, headerH ? headerH : h);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(&file, "IHDR", header);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), size_t(w) * 3, g);
  }
  std::vector<uint8_t> packed(compressBound(uLong(raw.size())));
  uLongf size = uLongf(packed.size());
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  Chunk(&file, "IDAT", packed);
  Chunk(&file, "IEND", {});
  return file;
}

TEST(PortablePngFiles, DamagedFilesAreRefusedAsDamaged) {
  const std::vector<uint8_t> good = RgbFile(7, 5, 0x40);
  {
    const Rows rows = ReadWithTheReader(good);
    ASSERT_TRUE(rows.read) << "the hand-made file itself";
    EXPECT_EQ(rows.pixels, std::vector<Pixel>(35, 0xFF404040u));
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"nothing", {}},
      {"the signature alone", std::vector<uint8_t>(PngSignature, PngSignature + 8)},
      {"0 x 0", RgbFile(7, 5, 0, 0xFFFFFFFF, 0)},  // no real size can be 0: see below
      {"cut in the image data", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12)},
      {"a bad checksum", good},
      {"rows that are not all there", RgbFile(7, 5, 0, 7, 6)},
  };
  cases[2].file = RgbFile(7, 5, 0);
  std::memset(cases[2].file.data() + 16, 0, 8);  // width and height 0, checksum mended
  const uint32_t crc = uint32_t(crc32(0, cases[2].file.data() + 12, 17));
  for (int i = 0; i < 4; ++i) cases[2].file[29 + i] = uint8_t(crc >> (24 - 8 * i));
  cases[5].file[good.size() - 20] ^= 1;  // inside IDAT's data: its checksum fails
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PngPixels out;
    EXPECT_EQ(ReadPng(c.file.data(), c.file.size(), nullptr, &out), PngReadStatus::Damaged);
    EXPECT_EQ(out.Pixels, nullptr);
  }
}

bool AtMost100(int64_t w, int64_t h) { return w <= 100 && h <= 100; }

// The rule sees the header's size before anything is decoded: a header that promises a
// large picture over data that could never fill it is too large, not damaged, and a
// picture the framework could never hold is damaged without a rule.
TEST(PortablePngFiles, TheSizeRuleComesFromTheHeader) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    PictureSizeRule rule;
    PngReadStatus want;
    int64_t w, h;
  } cases[] = {
      {"within the rule", RgbFile(100, 3, 9), AtMost100, PngReadStatus::Ok, 100, 3},
      {"one column too many", RgbFile(101, 3, 9), AtMost100, PngReadStatus::TooLarge, 101, 3},
      {"a header far beyond its data", RgbFile(2, 2, 9, 30000, 20000), AtMost100,
       PngReadStatus::TooLarge, 30000, 20000},
      {"beyond the framework, no rule", RgbFile(2, 2, 9, 70000, 2), nullptr, PngReadStatus::Damaged,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PngPixels out;
    int64_t w = 0, h = 0;
    EXPECT_EQ(ReadPng(c.file.data(), c.file.size(), c.rule, &out, &w, &h), c.want);
    if (c.want != PngReadStatus::Damaged) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(out.Pixels != nullptr, c.want == PngReadStatus::Ok);
    FreeAligned(out.Pixels);
  }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The addresses this process has mapped (VmSize), or 0 when they cannot be read.
size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return size_t(std::stoull(line.substr(7))) << 10;
  return 0;
}

// A file whose header states w x h at depth and colour type, over a few bytes of data: what
// runs out of memory does so before any row is read.
std::vector<uint8_t> HeaderOnly(uint32_t w, uint32_t h, uint8_t depth, uint8_t type) {
  std::vector<uint8_t> file(PngSignature, PngSignature + 8);
  std::vector<uint8_t> header;
  Put32(&header, w);
  Put32(&header, h);
  header.insert(header.end(), {depth, type, 0, 0, 0});
  Chunk(&file, "IHDR", header);
  Chunk(&file, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  Chunk(&file, "IEND", {});
  return file;
}

// A picture that does not fit in what the process may still have is refused for want of
// memory, in the converter's words, never as a damaged file: whether the reader's rows
// cannot be had, or libpng's own buffers (its two rows of 64 K 16-bit RGBA pixels, 512 KB
// each, made before the picture's 256 KB block). Each in a child whose address space is
// capped at what it has mapped and a little room.
TEST_F(PortablePngReader, AWantOfMemoryIsNotDamage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t room;
  } cases[] = {
      {"the rows: a gigabyte", HeaderOnly(16000, 16000, 8, 2), size_t(256) << 20},
      {"libpng's own row buffers", HeaderOnly(65535, 1, 16, 6), size_t(256) << 10},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe[0]);
      rlimit limit;
      char answer = '?';  // ?: the cap could not be set
      const size_t mapped = MappedBytes();
      if (mapped && getrlimit(RLIMIT_AS, &limit) == 0) {
        limit.rlim_cur = rlim_t(mapped + c.room);
        if (setrlimit(RLIMIT_AS, &limit) == 0) {
          DecodedPicture picture;
          PictureFailure failure;
          const bool read = DecodePictureBytes(&c.file, nullptr, &picture, &failure);
          answer = read ? 'o' : failure.kind == PictureFailure::Kind::NoMemory ? 'm' : 'd';
        }
      }
      (void)!write(pipe[1], &answer, 1);
      _exit(0);
    }
    close(pipe[1]);
    char answer = 0;
    ASSERT_EQ(read(pipe[0], &answer, 1), 1);
    close(pipe[0]);
    waitpid(child, nullptr, 0);
    if (answer == '?') GTEST_SKIP() << "the address space could not be capped";
    EXPECT_EQ(answer, 'm') << "o: decoded, d: called damaged";
  }
}
#endif

}  // namespace
