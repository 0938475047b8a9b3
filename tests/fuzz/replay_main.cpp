// Runs a fuzz target without libFuzzer: over every file named on the command line (or
// inside a folder named there), over seeds made by our own encoder for the format, and
// over deterministic damage of each: cuts at many lengths, flipped bytes and runs of
// 0x00 / 0xFF. Built with the sanitizers, this is the corpus run of the test script.
//   fuzz_replay_png [--mutations N] [--cuts N] [files or folders...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void Run(const Bytes& bytes) {
  // A copy of exactly the right size, so a read past the end is a read past a heap block.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  LLVMFuzzerTestOneInput(block, bytes.size());
  std::free(block);
}

size_t maxCuts = 512;

void RunDamaged(const Bytes& seed, int mutations, uint32_t salt) {
  Run(seed);
  std::mt19937 random(salt);
  // Every cut of a small file, a spread of cuts of a large one.
  size_t cuts = seed.size() < maxCuts ? seed.size() : maxCuts;
  for (size_t i = 0; i < cuts; ++i)
    Run(Bytes(seed.begin(), seed.begin() + ptrdiff_t(i * seed.size() / cuts)));
  for (int m = 0; m < mutations && !seed.empty(); ++m) {
    Bytes b = seed;
    int changes = 1 + int(random() % 8);
    for (int c = 0; c < changes; ++c) {
      size_t at = random() % b.size();
      switch (random() % 4) {
        case 0: b[at] ^= uint8_t(1u << (random() % 8)); break;
        case 1: b[at] = uint8_t(random()); break;
        case 2:
          std::memset(&b[at], (random() & 1) ? 0xFF : 0x00,
                      std::min<size_t>(b.size() - at, 1 + random() % 8));
          break;
        default: b[at] = uint8_t(b[at] + 1); break;
      }
    }
    Run(b);
  }
}

// A small picture with smooth areas, edges and varying alpha.
gdip::PixelSource SeedPicture(std::vector<uint32_t>* pixels, int32_t w, int32_t h, bool alpha) {
  pixels->resize(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      (*pixels)[size_t(y) * w + x] = (uint32_t(alpha ? (x * 37 + y * 11) & 0xFF : 0xFF) << 24) |
                                     (uint32_t(x * 255 / w) << 16) | (uint32_t(y * 255 / h) << 8) |
                                     uint32_t(((x / 4 + y / 4) & 1) * 200);
  return gdip::PixelSource{w, h, w * 4, reinterpret_cast<const uint8_t*>(pixels->data()),
                           PixelFormat32bppARGB};
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 300;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--cuts") == 0 && i + 1 < argc) {
      maxCuts = size_t(std::max(0, std::atoi(argv[++i])));
      continue;
    }
    std::filesystem::path p = argv[i];
    std::error_code ignored;
    if (std::filesystem::is_directory(p, ignored)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p, ignored))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else if (std::filesystem::exists(p, ignored)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  size_t runs = 0;
  uint32_t salt = 1;
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    // Large files only run as they are: their damage is covered by the small ones.
    RunDamaged(bytes, bytes.size() <= 65536 ? mutations : 0, salt++);
    ++runs;
  }
  // Seeds from every encoder we have: each decoder also meets the other formats' bytes.
  for (auto encode :
       {gdip::EncodePng, gdip::EncodeJpeg, gdip::EncodeGif, gdip::EncodeTiff, gdip::EncodeBmp}) {
    for (bool alpha : {false, true}) {
      std::vector<uint32_t> pixels;
      gdip::ByteBuffer out;
      if (!encode(SeedPicture(&pixels, 23, 17, alpha), &out)) continue;
      RunDamaged(Bytes(out.data, out.data + out.size), mutations, salt++);
      ++runs;
    }
  }
  std::printf("replayed %zu inputs with %d damaged copies each\n", runs, mutations);
  return 0;
}
