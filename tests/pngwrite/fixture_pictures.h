// Pictures the PNG writer's tests encode, made from a seed so that every system makes the
// same ones: rows that resemble the row above with noise (photographs, where the filters
// that read the row above win), alpha that varies, and pictures of few colours.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace fixtures {

// 0xAARRGGBB words, top row first; alpha varies (a format without alpha ignores it).
inline std::vector<uint32_t> Photo(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const bool top = i < size_t(w);
    pixels[i] = random() % 4 == 0 ? uint32_t(random())
                : top             ? (i > 0 ? pixels[i - 1] + 0x01020301u : 0)
                                  : pixels[i - size_t(w)] + (random() % 3) * 0x01010101u;
  }
  return pixels;
}

// colours opaque colours in runs and blocks, as screenshots and game art have.
inline std::vector<uint32_t> FewColours(int32_t w, int32_t h, int colours, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> table(static_cast<size_t>(colours));
  for (uint32_t& c : table) c = 0xFF000000u | (uint32_t(random()) & 0xFFFFFFu);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels[size_t(y) * size_t(w) + size_t(x)] = random() % 8 == 0
                                                      ? table[random() % table.size()]
                                                      : table[size_t((x / 5 + y / 3) % colours)];
  return pixels;
}

// 64-bit FNV-1a, to keep an encoder's output as one number.
inline uint64_t Fnv(const uint8_t* bytes, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// The pictures and settings whose encodings are kept as hashes.
struct Case {
  const char* what;
  int32_t width, height;
  bool alpha;
  int colours;  // 0: a photograph
  int level, filter;
  size_t stripeBytes;
  bool palette;
};
inline constexpr Case Cases[] = {
    {"photograph, RGB", 333, 250, false, 0, 4, -1, 512 << 10, true},
    {"photograph, varying alpha", 301, 203, true, 0, 4, -1, 512 << 10, true},
    {"four stripes", 1500, 400, false, 0, 4, -1, 512 << 10, true},
    {"five colours, 4-bit palette", 257, 100, false, 5, 4, -1, 512 << 10, true},
    {"two colours, 1-bit palette", 97, 61, false, 2, 4, -1, 512 << 10, true},
    {"200 colours over stripes of 8 KB", 801, 77, false, 200, 4, -1, 8 << 10, true},
    {"level 6, up/sub/Paeth, stripes of 20 KB", 333, 200, false, 0, 6, -2, 20000, true},
    {"few colours as RGB, Paeth, level 1", 120, 90, false, 7, 1, 4, 512 << 10, false},
    {"the shipping settings, photograph", 333, 250, false, 0, 7, -3, 512 << 10, true},
    {"the shipping settings, 200 colours", 801, 77, false, 200, 7, -3, 512 << 10, true},
};

inline std::vector<uint32_t> PictureOf(const Case& c, uint32_t seed) {
  return c.colours ? FewColours(c.width, c.height, c.colours, seed)
                   : Photo(c.width, c.height, seed);
}

// Rows that make libdeflate end blocks inside a stripe: runs of noise, of repeated
// patterns and of flat colour, changing every few rows.
inline std::vector<uint8_t> MixedRows(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data(bytes);
  size_t i = 0;
  while (i < bytes) {
    size_t run = 2000 + random() % 60000;
    int kind = int(random() % 3);
    uint8_t pattern[7];
    for (uint8_t& p : pattern) p = uint8_t(random());
    for (size_t k = 0; k < run && i < bytes; ++k, ++i)
      data[i] = kind == 0 ? uint8_t(random()) : kind == 1 ? pattern[k % 7] : pattern[0];
  }
  return data;
}

}  // namespace fixtures
