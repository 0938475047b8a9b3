// The format's row filters and the choice among them.
#include "pngwrite/filters.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pngwrite {

namespace {

// Row filters of the format: 0 none, 1 sub, 2 up, 3 average, 4 Paeth. Each predicts a byte
// from a, the byte one pixel to the left, b, the one above, and c, the one above a (zeros
// where the row has none), and writes the byte minus its prediction; a filter returns the
// sum of its bytes read as signed values (the usual estimate of how well a row will
// compress). The loops are branch-free past the first pixel so the compiler can vectorise
// them; bpp is a constant (1, 3 or 4) in each copy.
inline uint32_t Score(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t Paeth(int a, int b, int c) {
  int p = b - c;
  int q = a - c;
  int pa = p < 0 ? -p : p;  // |p - a| where p = a + b - c
  int pb = q < 0 ? -q : q;  // |p - b|
  int pc = p + q < 0 ? -(p + q) : p + q;
  int bc = pb <= pc ? b : c;
  return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

struct PredictNone {
  static int Of(int, int, int) { return 0; }
};
struct PredictSub {
  static int Of(int a, int, int) { return a; }
};
struct PredictUp {
  static int Of(int, int b, int) { return b; }
};
struct PredictAverage {
  static int Of(int a, int b, int) { return (a + b) >> 1; }
};
struct PredictPaeth {
  static int Of(int a, int b, int c) { return Paeth(a, b, c); }
};

template <int bpp, typename Predict>
uint32_t Filter(const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  const size_t first = n < size_t(bpp) ? n : size_t(bpp);
  for (size_t i = 0; i < first; ++i) {  // the first pixel: nothing to its left
    out[i] = uint8_t(cur[i] - Predict::Of(0, prev[i], 0));
    sum += Score(out[i]);
  }
  for (size_t i = bpp; i < n; ++i) {
    out[i] = uint8_t(cur[i] - Predict::Of(cur[i - bpp], prev[i], prev[i - bpp]));
    sum += Score(out[i]);
  }
  return sum;
}

using FilterFunction = uint32_t (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);

template <int bpp>
constexpr FilterFunction Filters[5] = {Filter<bpp, PredictNone>, Filter<bpp, PredictSub>,
                                       Filter<bpp, PredictUp>, Filter<bpp, PredictAverage>,
                                       Filter<bpp, PredictPaeth>};

uint32_t FilterRow(int f, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n,
                   int bpp) {
  return bpp == 4   ? Filters<4>[f](cur, prev, out, n)
         : bpp == 3 ? Filters<3>[f](cur, prev, out, n)
                    : Filters<1>[f](cur, prev, out, n);
}

// x * log2(x) in units of 2^-16, from integers alone (so every system chooses alike):
// the integer part of log2 from the top bit, the fraction by squaring the mantissa.
uint64_t XLog2X(uint64_t x) {
  if (x < 2) return 0;
  int whole = 63 - __builtin_clzll(x);
  // The mantissa x / 2^whole in [1, 2), 31 bits of fraction.
  uint64_t m = whole >= 31 ? x >> (whole - 31) : x << (31 - whole);
  uint64_t fraction = 0;
  for (int bit = 15; bit >= 0; --bit) {
    m = (m * m) >> 31;
    if (m >= (uint64_t(2) << 31)) {
      m >>= 1;
      fraction |= uint64_t(1) << bit;
    }
  }
  return x * ((uint64_t(whole) << 16) | fraction);
}

// The bits a row's bytes would take coded by their own frequencies, in units of 2^-16:
// n log2 n - sum of c log2 c over the counts c of each byte value.
uint64_t EntropyBits(const uint8_t* bytes, size_t n) {
  static const std::vector<uint32_t> table = [] {  // c log2 c for small counts
    std::vector<uint32_t> t(4096);
    for (size_t c = 0; c < t.size(); ++c) t[c] = uint32_t(XLog2X(c));
    return t;
  }();
  uint32_t counts[4][256] = {};  // four tallies, so neighbouring bytes do not wait on each other
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < n; ++i) ++counts[0][bytes[i]];
  uint64_t sum = 0;
  for (int v = 0; v < 256; ++v) {
    const uint64_t c = uint64_t(counts[0][v]) + counts[1][v] + counts[2][v] + counts[3][v];
    sum += c < table.size() ? table[c] : XLog2X(c);
  }
  return XLog2X(n) - sum;
}

}  // namespace

bool FilterRows(const RowSource& source, const Palette* palette, int filter, int32_t first,
                int32_t count, uint8_t* out) {
  int bpp = palette ? 1 : source.alpha ? 4 : 3;
  size_t n =
      palette ? IndexedRowBytes(source.width, palette->depth) - 1 : size_t(source.width) * bpp;
  // The row above, the row being filtered and a trial filter's output, n bytes each.
  uint8_t* work = static_cast<uint8_t*>(std::calloc(3 * n, 1));
  uint32_t* argb = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  if (!work || !argb) {
    std::free(work);
    std::free(argb);
    return false;
  }
  // Candidates of the adaptive choice, in the order tried (ties go to the earlier one).
  static const int all[5] = {0, 1, 2, 3, 4};
  static const int common[3] = {2, 1, 4};  // up, sub, Paeth
  const int* candidates = filter == -2 ? common : all;
  int candidateCount = filter == -2 ? 3 : 5;
  uint8_t* prev = work;
  uint8_t* cur = work + n;
  uint8_t* trial = work + 2 * n;
  auto toBytes = [&](int32_t y, uint8_t* bytes) {
    source.Row(y, argb);
    if (palette) {
      PackIndices(*palette, argb, source.width, bytes);
    } else if (bpp == 4) {
      for (int32_t x = 0; x < source.width; ++x) {
        uint32_t p = argb[x];
        bytes[4 * x] = uint8_t(p >> 16);
        bytes[4 * x + 1] = uint8_t(p >> 8);
        bytes[4 * x + 2] = uint8_t(p);
        bytes[4 * x + 3] = uint8_t(p >> 24);
      }
    } else {
      for (int32_t x = 0; x < source.width; ++x) {
        uint32_t p = argb[x];
        bytes[3 * x] = uint8_t(p >> 16);
        bytes[3 * x + 1] = uint8_t(p >> 8);
        bytes[3 * x + 2] = uint8_t(p);
      }
    }
  };
  if (first > 0) toBytes(first - 1, prev);  // the top row's "above" stays zeros
  for (int32_t y = first; y < first + count; ++y) {
    toBytes(y, cur);
    uint8_t* row = out + size_t(y - first) * (n + 1);
    if (filter >= 0 && filter <= 4) {
      row[0] = uint8_t(filter);
      FilterRow(filter, cur, prev, row + 1, n, bpp);
    } else if (filter == -3) {
      // Adaptive by entropy: the filter whose bytes would take the fewest bits coded by
      // their own frequencies, the previous row's filter given 2% of its bits.
      uint64_t best = ~uint64_t(0);
      int previous = row == out ? -1 : out[size_t(y - first - 1) * (n + 1)];
      for (int f = 0; f < 5; ++f) {
        uint8_t* into = f == 0 ? row + 1 : trial;
        FilterRow(f, cur, prev, into, n, bpp);
        uint64_t bits = EntropyBits(into, n);
        if (f == previous) bits -= bits / 50;
        if (bits < best) {
          best = bits;
          row[0] = uint8_t(f);
          if (into != row + 1) std::memcpy(row + 1, trial, n);
        }
      }
    } else {
      // Adaptive: the filter with the smallest sum of signed bytes. The best candidate so
      // far sits in row; others are tried in trial and swapped in when they win.
      uint32_t best = FilterRow(candidates[0], cur, prev, row + 1, n, bpp);
      row[0] = uint8_t(candidates[0]);
      for (int k = 1; k < candidateCount; ++k) {
        uint32_t sum = FilterRow(candidates[k], cur, prev, trial, n, bpp);
        if (sum < best) {
          best = sum;
          row[0] = uint8_t(candidates[k]);
          std::memcpy(row + 1, trial, n);
        }
      }
    }
    uint8_t* t = prev;
    prev = cur;
    cur = t;
  }
  std::free(work);
  std::free(argb);
  return true;
}

}  // namespace pngwrite
