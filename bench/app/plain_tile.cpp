// The converter's work with nothing around it: every PNG of a folder decoded, laid out as
// its 2 x 2 mirror tile and encoded, through the same GDI+ flat API calls and encoder
// settings as Plenwick, but with no sprite, surface, screen, log or temporary file. It is
// the yardstick for the converter's own overhead.
//
//   bench_plain_tile [--level N] [--filter F] [--threads N] <input folder> <output folder>
//
// --level and --filter change the PNG encoder's settings (compression level 1-12; one row
// filter 0-4 for every row, or -1 to choose per row) to show what they cost; without them
// the shipping settings are used. --threads N converts whole files on N threads at once
// (default 1, one file after another). Prints one line: files, seconds, files per second,
// threads, and the seconds spent reading and decoding, tiling, and encoding and writing,
// summed over the threads (with one thread they add up to the run).
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include "compat/gdiplus/png_settings.h"
#endif

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The platform's encoder has no such settings; only ours can be tuned.
void SetEncoderLevel([[maybe_unused]] int level) {
#if !defined(_WIN32)
  gdip::PngSettings.level = level;
#endif
}

void SetEncoderFilter([[maybe_unused]] int filter) {
#if !defined(_WIN32)
  gdip::PngSettings.filter = filter;
#endif
}

bool FindPngEncoder(CLSID* clsid) {
  UINT count = 0, bytes = 0;
  if (GdipGetImageEncodersSize(&count, &bytes) != Ok || bytes == 0) return false;
  std::vector<uint8_t> block(bytes);
  ImageCodecInfo* list = reinterpret_cast<ImageCodecInfo*>(block.data());
  if (GdipGetImageEncoders(count, bytes, list) != Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (list[i].MimeType && std::wcscmp(list[i].MimeType, L"image/png") == 0) {
      *clsid = list[i].Clsid;
      return true;
    }
  }
  return false;
}

bool IsPngName(const std::wstring& name) {
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (wchar_t& c : tail) c = wchar_t(std::towlower(wint_t(c)));
  return tail == L".png";
}

// Colour over black as the converter lays it (BlendOverBlack in app/tile_make.cpp): an
// opaque pixel as it is, else each colour byte c becomes round(c * a / 255), the result
// opaque. With t = c * a + 128, (t + t / 256) / 256 is that rounding for every c and a.
inline uint32_t OverBlack(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  const auto over = [a](uint32_t c) {
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return 0xFF000000u | over(p >> 16 & 0xFF) << 16 | over(p >> 8 & 0xFF) << 8 | over(p & 0xFF);
}

// Row y of the source goes to row y (source, then its mirror) and to row 2h-1-y (flip,
// then half turn) of the tile.
void BuildTile(const uint8_t* top, int32_t stride, int32_t w, int32_t h, uint32_t* tile) {
  const size_t tileWidth = size_t(2) * w;
  // A source whose alpha varies anywhere is blended over black, as the converter does;
  // an opaque one is copied.
  const uint32_t firstAlpha = reinterpret_cast<const uint32_t*>(top)[0] >> 24;
  uint32_t differs = 0;
  for (int32_t y = 0; y < h && !differs; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(top + ptrdiff_t(y) * stride);
    for (int32_t x = 0; x < w; ++x) differs |= (row[x] >> 24) ^ firstAlpha;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(top + ptrdiff_t(y) * stride);
    uint32_t* upper = tile + size_t(y) * tileWidth;
    uint32_t* lower = tile + size_t(2 * h - 1 - y) * tileWidth;
    if (differs) {
      for (int32_t x = 0; x < w; ++x) upper[x] = OverBlack(from[x]);
    } else {
      std::memcpy(upper, from, size_t(w) * 4);
    }
    std::reverse_copy(upper, upper + w, upper + w);
    std::memcpy(lower, upper, tileWidth * 4);
  }
}

struct Tally {
  double decode = 0, tile = 0, encode = 0;  // seconds
  int32_t failures = 0;
};

// Reads and decodes one picture, tiles it and encodes the tile to `to`, adding the time of
// each step to *tally.
void ConvertFile(const std::filesystem::path& fromPath, const std::filesystem::path& toPath,
                 const CLSID& png, Tally* tally) {
  const std::wstring from = fromPath.wstring(), to = toPath.wstring();
  const Clock::time_point t0 = Clock::now();
  GpBitmap* source = nullptr;
  if (GdipCreateBitmapFromFile(from.c_str(), &source) != Ok || !source) {
    ++tally->failures;
    return;
  }
  UINT w = 0, h = 0;
  GdipGetImageWidth(source, &w);
  GdipGetImageHeight(source, &h);
  Rect area(0, 0, INT(w), INT(h));
  BitmapData locked{};
  if (GdipBitmapLockBits(source, &area, ImageLockModeRead, PixelFormat32bppARGB, &locked) != Ok) {
    GdipDisposeImage(source);
    ++tally->failures;
    return;
  }
  const Clock::time_point t1 = Clock::now();
  const size_t tileBytes = size_t(4) * w * h * 4;
  uint32_t* tile = static_cast<uint32_t*>(std::malloc(tileBytes));
  if (tile)
    BuildTile(static_cast<const uint8_t*>(locked.Scan0), locked.Stride, int32_t(w), int32_t(h),
              tile);
  GdipBitmapUnlockBits(source, &locked);
  GdipDisposeImage(source);
  const Clock::time_point t2 = Clock::now();
  GpBitmap* result = nullptr;
  const bool saved =
      tile &&
      GdipCreateBitmapFromScan0(INT(2 * w), INT(2 * h), INT(8 * w), PixelFormat32bppRGB,
                                reinterpret_cast<BYTE*>(tile), &result) == Ok &&
      GdipSaveImageToFile(result, to.c_str(), &png, nullptr) == Ok;
  if (result) GdipDisposeImage(result);
  std::free(tile);
  if (!saved) ++tally->failures;
  const Clock::time_point t3 = Clock::now();
  tally->decode += Seconds(t0, t1);
  tally->tile += Seconds(t1, t2);
  tally->encode += Seconds(t2, t3);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  int threads = 1;
  for (; first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-'; first += 2) {
    const std::string option = argv[first];
    const int value = std::atoi(argv[first + 1]);
    if (option == "--level") {
      SetEncoderLevel(value);
    } else if (option == "--filter") {
      SetEncoderFilter(value);
    } else if (option == "--threads" && value >= 1 && value <= 1024) {
      threads = value;
    } else {
      first = argc;  // unknown: falls through to the usage message
      break;
    }
  }
  if (argc - first != 2) {
    std::fprintf(
        stderr, "usage: %s [--level N] [--filter F] [--threads N] <input folder> <output folder>\n",
        argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path input = argv[first], output = argv[first + 1];
  std::error_code error;
  fs::create_directories(output, error);
  std::vector<std::wstring> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(input, error)) {
    if (entry.is_regular_file() && IsPngName(entry.path().filename().wstring()))
      names.push_back(entry.path().filename().wstring());
  }
  if (error || names.empty()) {
    std::fprintf(stderr, "no PNG files in %s\n", argv[first]);
    return 1;
  }

  GdiplusStartupInput startup;
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &startup, nullptr) != Ok) return 1;
  CLSID png;
  if (!FindPngEncoder(&png)) {
    std::fprintf(stderr, "no PNG encoder\n");
    return 1;
  }

  // Threads take the next file from one atomic counter and share nothing else: each adds
  // its times and failures to a Tally of its own, read after every thread has joined.
  std::vector<Tally> tallies(static_cast<size_t>(threads));
  std::atomic<size_t> next{0};
  const Clock::time_point start = Clock::now();
  auto work = [&](Tally* tally) {
    for (size_t i = next.fetch_add(1); i < names.size(); i = next.fetch_add(1))
      ConvertFile(input / names[i], output / names[i], png, tally);
  };
  if (threads == 1) {
    work(&tallies[0]);
  } else {
    std::vector<std::thread> pool;
    for (Tally& tally : tallies) pool.emplace_back(work, &tally);
    for (std::thread& thread : pool) thread.join();
  }
  double decodeTime = 0, tileTime = 0, encodeTime = 0;
  int32_t failures = 0;
  for (const Tally& tally : tallies) {
    decodeTime += tally.decode;
    tileTime += tally.tile;
    encodeTime += tally.encode;
    failures += tally.failures;
  }
  const double total = Seconds(start, Clock::now());
  GdiplusShutdown(token);

  std::printf(
      "files %zu seconds %.3f files_per_second %.2f threads %d decode %.3f tile %.3f encode %.3f "
      "failed %d\n",
      names.size(), total, double(names.size()) / total, threads, decodeTime, tileTime, encodeTime,
      failures);
  return failures == 0 ? 0 : 1;
}
