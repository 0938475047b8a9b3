// Decode time per picture on the converter's two roads, the same program in both builds
// (the Windows one runs under Wine, where Google Benchmark is not built): every .png of a
// folder decoded from its bytes in memory by DecodePictureBytes (the portable PNG reader)
// and by the platform's GDI+ (BitmapFromFileBytes, its rows locked as ARGB), the roads
// alternating picture by picture, rounds times; prints each road's median round and their
// ratio.
//   build/bench/imageio/decode_roads <folder> [rounds]                  (Linux)
//   bench/imageio/windows_decode.sh [Windows build] [folder] [rounds]   (under Wine)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/imageio.h"
#include "imageio/picture_file.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_roads <folder> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (files.empty()) {
    std::fprintf(stderr, "decode_roads: no .png in %s\n", argv[1]);
    return 1;
  }
  AcquireGdiplus();
  std::vector<double> reader(size_t(rounds), 0.0), gdiplus(size_t(rounds), 0.0);
  double pixels = 0;
  int refused = 0;  // pictures GDI+ could not decode (their time still counts)
  for (int round = 0; round < rounds; ++round) {
    pixels = 0;
    for (const std::vector<uint8_t>& file : files) {
      std::vector<uint8_t> bytes = file;
      PictureFailure failure;
      double start = Now();
      {
        DecodedPicture picture;
        if (!DecodePictureBytes(&bytes, nullptr, &picture, &failure)) {
          std::fprintf(stderr, "decode_roads: the reader refused a picture\n");
          return 1;
        }
        pixels += double(picture.Width) * picture.Height;
      }
      reader[size_t(round)] += Now() - start;
      bytes = file;
      start = Now();
      {
        DecodedPicture picture;
        Gdiplus::GpBitmap* bitmap = BitmapFromFileBytes(&bytes, nullptr, &failure);
        if (!bitmap || !picture.Adopt(bitmap)) ++refused;
      }
      gdiplus[size_t(round)] += Now() - start;
    }
  }
  ReleaseGdiplus();
  const double n = double(files.size());
  std::printf("decode_roads: %zu pictures, %.1f Mpixel, median of %d rounds\n", files.size(),
              pixels / 1e6, rounds);
  std::printf("  portable reader  %8.2f ms a picture\n", Median(reader) / n * 1e3);
  std::printf("  GDI+             %8.2f ms a picture\n", Median(gdiplus) / n * 1e3);
  if (refused)
    std::printf("  GDI+ refused %d of %zu decodes\n", refused, files.size() * size_t(rounds));
  std::printf("  reader / GDI+    %8.3f\n", Median(reader) / Median(gdiplus));
  return 0;
}
