// AVX2 routines for the compute-bound work: fills and blits in every mode, and the Mul and
// Alpha spans, eight pixels per step. The dispatcher installs them only after the run-time
// CPU check; the last 0 to 7 pixels of a row take the 128-bit forms of the same rules.
#include <immintrin.h>

#include <cstdint>

#include "render/dispatch.h"
#include "render/simd_ops_128.h"

namespace {
namespace simd256 {

inline __m256i Load8(const Pixel* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store8(Pixel* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <BlendMode M>
inline __m256i Bytes(__m256i d, __m256i s) {
  if constexpr (M == Mode::Add) {
    return _mm256_adds_epu8(d, s);
  } else if constexpr (M == Mode::Sub) {
    return _mm256_subs_epu8(d, s);
  } else if constexpr (M == Mode::Half) {
    return _mm256_avg_epu8(d, s);
  } else if constexpr (M == Mode::ThreeQuarters) {
    return _mm256_avg_epu8(_mm256_avg_epu8(d, s), s);
  } else if constexpr (M == Mode::Quarter) {
    return _mm256_avg_epu8(_mm256_avg_epu8(s, d), d);
  } else if constexpr (M == Mode::Lighten) {
    return _mm256_max_epu8(d, s);
  } else {
    (void)d;
    return s;
  }
}

// Unpack and pack work within each 128-bit half, so widening the low and high bytes of
// every half and packing them back restores the pixel order.
template <BlendMode M>
inline __m256i Words(__m256i d16, __m256i s16) {
  if constexpr (M == Mode::Alpha) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m256i diff = _mm256_mullo_epi16(_mm256_sub_epi16(s16, d16), a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(d16, 8), diff), 8);
  } else {
    return _mm256_srli_epi16(_mm256_mullo_epi16(d16, s16), 8);
  }
}

template <BlendMode M>
inline __m256i Blend8(__m256i d, __m256i s) {
  if constexpr (simd128::Widens(M)) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = Words<M>(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z));
    const __m256i hi = Words<M>(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z));
    return _mm256_packus_epi16(lo, hi);
  } else {
    return Bytes<M>(d, s);
  }
}

template <BlendMode M>
struct Solid {
  __m256i s;
  explicit Solid(Pixel colour) : s(_mm256_set1_epi32(int32_t(colour))) {}
  __m256i Eight(__m256i d) const { return Bytes<M>(d, s); }
};

template <>
struct Solid<Mode::Mul> {
  __m256i s16;
  explicit Solid(Pixel colour)
      : s16(_mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colour)), _mm256_setzero_si256())) {}
  __m256i W(__m256i d16) const { return _mm256_srli_epi16(_mm256_mullo_epi16(d16, s16), 8); }
  __m256i Eight(__m256i d) const {
    const __m256i z = _mm256_setzero_si256();
    return _mm256_packus_epi16(W(_mm256_unpacklo_epi8(d, z)), W(_mm256_unpackhi_epi8(d, z)));
  }
};

template <>
struct Solid<Mode::Alpha> {
  __m256i inverse, weighted;
  explicit Solid(Pixel colour) {
    const int16_t a = int16_t(colour >> 24);
    const __m256i s16 =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(colour)), _mm256_setzero_si256());
    inverse = _mm256_set1_epi16(int16_t(256 - a));
    weighted = _mm256_mullo_epi16(s16, _mm256_set1_epi16(a));
  }
  __m256i W(__m256i d16) const {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, inverse), weighted), 8);
  }
  __m256i Eight(__m256i d) const {
    const __m256i z = _mm256_setzero_si256();
    return _mm256_packus_epi16(W(_mm256_unpacklo_epi8(d, z)), W(_mm256_unpackhi_epi8(d, z)));
  }
};

}  // namespace simd256

template <BlendMode M>
PLENWICK_SIMD_ENTRY void FillRowsAvx2(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                      int32_t stride) {
  const simd256::Solid<M> wide(colour);
  const simd128::Solid<M> narrow(colour);
  for (int32_t y = 0; y < rows; ++y, first = simd128::Advance(first, stride)) {
    Pixel* p = first;
    int32_t n = width;
    for (; n >= 8; n -= 8, p += 8) simd256::Store8(p, wide.Eight(simd256::Load8(p)));
    simd128::SolidRow<M>(p, n, narrow);
  }
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void BlitAvx2(Pixel* destination, const Pixel* source, int32_t rowLength,
                                  int32_t width, int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y) {
    Pixel* p = destination;
    const Pixel* q = source;
    int32_t n = width;
    for (; n >= 8; n -= 8, p += 8, q += 8)
      simd256::Store8(p, simd256::Blend8<M>(simd256::Load8(p), simd256::Load8(q)));
    simd128::BlendRow<M>(p, q, n);
    destination = simd128::Advance(destination, stride);
    source += rowLength;
  }
}

// Mul and Alpha spans: eight pixels per step, then pairs, then the odd pixel.
template <BlendMode M>
PLENWICK_SIMD_ENTRY void SpanWideAvx2(Pixel* p, Pixel colour, uint32_t n) {
  const simd256::Solid<M> wide(colour);
  const simd128::Solid<M> narrow(colour);
  for (; n >= 8; n -= 8, p += 8) simd256::Store8(p, wide.Eight(simd256::Load8(p)));
  for (; n >= 2; n -= 2, p += 2) simd128::Store2(p, narrow.Two(simd128::Load2(p)));
  if (n & 1u) simd128::Store1(p, narrow.Two(simd128::Load1(p)));
}

template <BlendMode M>
void Install(RasterRoutineTables& t) {
  t.FillRows[M] = &FillRowsAvx2<M>;
  t.Blit[M] = &BlitAvx2<M>;
  if constexpr (simd128::Widens(M)) t.Span[M] = &SpanWideAvx2<M>;
}
}  // namespace

void InstallAvx2Routines(RasterRoutineTables& tables) {
  Install<Mode::Copy>(tables);
  Install<Mode::Alpha>(tables);
  Install<Mode::Add>(tables);
  Install<Mode::Sub>(tables);
  Install<Mode::Mul>(tables);
  Install<Mode::Half>(tables);
  Install<Mode::ThreeQuarters>(tables);
  Install<Mode::Quarter>(tables);
  Install<Mode::Lighten>(tables);
  tables.FillRows[0] = tables.FillRows[Mode::Copy];
  tables.Blit[0] = tables.Blit[Mode::Copy];
}
