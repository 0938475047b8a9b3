// What keeping a picture's chunks for its tile costs the PNG reader: every .png of the
// folders decoded from memory by ReadPng without and with the chunks a tile keeps
// (PngCarriedChunks), the two alternating round by round; prints each one's median round,
// their ratio (and the ratio of the fastest rounds) and the bytes kept a round.
//   build/bench/imageio/chunk_capture <folder>... [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/memory.h"
#include "imageio/png_read.h"

int main(int argc, char** argv) {
  int rounds = 9;
  std::vector<std::vector<uint8_t>> files;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--rounds") == 0 && a + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++a]));
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[a]))
      if (entry.path().extension() == ".png") {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: chunk_capture <folder>... [--rounds N] (no .png found)\n");
    return 2;
  }
  std::vector<double> plain(static_cast<size_t>(rounds)), keeping(static_cast<size_t>(rounds));
  size_t kept = 0;
  for (int r = 0; r < rounds; ++r)
    for (int side = 0; side < 2; ++side) {
      const bool keep = (r + side) % 2 != 0;  // which goes first alternates
      const auto start = std::chrono::steady_clock::now();
      for (const auto& file : files) {
        PngPixels pixels;
        PngCarriedChunks chunks;
        ReadPng(file.data(), file.size(), nullptr, &pixels, nullptr, nullptr,
                keep ? &chunks : nullptr);
        kept += chunks.bytes.size();
        FreeAligned(pixels.Pixels);
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      (keep ? keeping : plain)[size_t(r)] = took.count();
    }
  std::sort(plain.begin(), plain.end());
  std::sort(keeping.begin(), keeping.end());
  const size_t middle = size_t(rounds) / 2;
  std::printf(
      "%zu files, %d rounds: decode %.4f s, with the chunks kept %.4f s (ratio %.4f, fastest "
      "rounds %.4f); %zu bytes kept a round\n",
      files.size(), rounds, plain[middle], keeping[middle], keeping[middle] / plain[middle],
      keeping[0] / plain[0], kept / size_t(rounds));
  return 0;
}
