// The blend rules on 128-bit vectors, shared by the SSE2 and AVX2 files (the AVX2 file uses
// them for the last pixels of a row). Everything sits in an unnamed namespace: each SIMD
// file gets its own copy compiled with its own flags, so the linker can never pick a copy
// built for a wider instruction set to serve a baseline caller.
//
// Byte-wise modes map onto one or two packed-byte instructions: saturating add and subtract
// (Add, Sub), the rounded average (d + s + 1) >> 1 (Half, and twice for ThreeQuarters and
// Quarter) and the unsigned maximum (Lighten). Mul and Alpha widen two pixels (8 bytes) to
// eight 16-bit words: Mul is (d * s) >> 8, at most 65025 >> 8; Alpha's d * 256 + (s - d) * a
// is 0..65280, so 16-bit lanes, which wrap modulo 65536, still end on the exact value. For a
// fill the colour is fixed, so Alpha precomputes s * a and uses d * (256 - a) + s * a, the
// same integer.
#pragma once
#if !defined(__SSE2__)
#error "simd_ops_128.h is only for files built with SSE2 or wider"
#endif
#include <emmintrin.h>

#include <cstdint>

#include "render/pixel.h"

namespace {
namespace simd128 {

inline __m128i Load4(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4Aligned(const Pixel* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4Aligned(Pixel* p, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load2(const Pixel* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store2(Pixel* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load1(const Pixel* p) { return _mm_cvtsi32_si128(int32_t(*p)); }
inline void Store1(Pixel* p, __m128i v) { *p = Pixel(_mm_cvtsi128_si32(v)); }

inline Pixel* Advance(Pixel* p, int32_t bytes) {
  return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(p) + bytes);
}

// Byte-wise rules, all 16 bytes at once.
template <BlendMode M>
inline __m128i Bytes(__m128i d, __m128i s) {
  if constexpr (M == Mode::Add) {
    return _mm_adds_epu8(d, s);
  } else if constexpr (M == Mode::Sub) {
    return _mm_subs_epu8(d, s);
  } else if constexpr (M == Mode::Half) {
    return _mm_avg_epu8(d, s);
  } else if constexpr (M == Mode::ThreeQuarters) {
    return _mm_avg_epu8(_mm_avg_epu8(d, s), s);
  } else if constexpr (M == Mode::Quarter) {
    return _mm_avg_epu8(_mm_avg_epu8(s, d), d);
  } else if constexpr (M == Mode::Lighten) {
    return _mm_max_epu8(d, s);
  } else {
    (void)d;
    return s;  // Copy
  }
}

constexpr bool Widens(BlendMode m) { return m == Mode::Mul || m == Mode::Alpha; }

// Two pixels as eight words (each 0..255), per-pixel source weights for Alpha.
template <BlendMode M>
inline __m128i Words(__m128i d16, __m128i s16) {
  if constexpr (M == Mode::Alpha) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m128i diff = _mm_mullo_epi16(_mm_sub_epi16(s16, d16), a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d16, 8), diff), 8);
  } else {
    return _mm_srli_epi16(_mm_mullo_epi16(d16, s16), 8);  // Mul
  }
}

// Source pixel by pixel (blits): four pixels, or one or two in the low lanes.
template <BlendMode M>
inline __m128i Blend4(__m128i d, __m128i s) {
  if constexpr (Widens(M)) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = Words<M>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
    const __m128i hi = Words<M>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z));
    return _mm_packus_epi16(lo, hi);
  } else {
    return Bytes<M>(d, s);
  }
}
template <BlendMode M>
inline __m128i Blend2(__m128i d, __m128i s) {
  if constexpr (Widens(M)) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = Words<M>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
    return _mm_packus_epi16(lo, lo);
  } else {
    return Bytes<M>(d, s);
  }
}

// One colour for every pixel (fills and spans); the per-call constants are built once.
template <BlendMode M>
struct Solid {
  __m128i s;
  explicit Solid(Pixel colour) : s(_mm_set1_epi32(int32_t(colour))) {}
  __m128i Four(__m128i d) const { return Bytes<M>(d, s); }
  __m128i Two(__m128i d) const { return Bytes<M>(d, s); }
};

template <>
struct Solid<Mode::Mul> {
  __m128i s16;
  explicit Solid(Pixel colour)
      : s16(_mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), _mm_setzero_si128())) {}
  __m128i W(__m128i d16) const { return _mm_srli_epi16(_mm_mullo_epi16(d16, s16), 8); }
  __m128i Four(__m128i d) const {
    const __m128i z = _mm_setzero_si128();
    return _mm_packus_epi16(W(_mm_unpacklo_epi8(d, z)), W(_mm_unpackhi_epi8(d, z)));
  }
  __m128i Two(__m128i d) const {
    const __m128i lo = W(_mm_unpacklo_epi8(d, _mm_setzero_si128()));
    return _mm_packus_epi16(lo, lo);
  }
};

template <>
struct Solid<Mode::Alpha> {
  __m128i inverse;  // 256 - a in every word
  __m128i weighted; // s * a per byte lane, as words
  explicit Solid(Pixel colour) {
    const int16_t a = int16_t(colour >> 24);
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), _mm_setzero_si128());
    inverse = _mm_set1_epi16(int16_t(256 - a));
    weighted = _mm_mullo_epi16(s16, _mm_set1_epi16(a));
  }
  __m128i W(__m128i d16) const {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, inverse), weighted), 8);
  }
  __m128i Four(__m128i d) const {
    const __m128i z = _mm_setzero_si128();
    return _mm_packus_epi16(W(_mm_unpacklo_epi8(d, z)), W(_mm_unpackhi_epi8(d, z)));
  }
  __m128i Two(__m128i d) const {
    const __m128i lo = W(_mm_unpacklo_epi8(d, _mm_setzero_si128()));
    return _mm_packus_epi16(lo, lo);
  }
};

// One row of a fill: four pixels per step; Mul and Alpha then take one pair; the rest one
// pixel at a time. Two and one pixel steps sit in the low lanes of the same operations, so
// the tail gets exactly the values the body does.
template <BlendMode M>
inline void SolidRow(Pixel* p, int32_t n, const Solid<M>& op) {
  for (; n >= 4; n -= 4, p += 4) Store4(p, op.Four(Load4(p)));
  if constexpr (Widens(M)) {
    if (n >= 2) {
      Store2(p, op.Two(Load2(p)));
      p += 2;
      n -= 2;
    }
  }
  for (; n > 0; --n, ++p) Store1(p, op.Two(Load1(p)));
}

template <BlendMode M>
inline void BlendRow(Pixel* p, const Pixel* q, int32_t n) {
  for (; n >= 4; n -= 4, p += 4, q += 4) Store4(p, Blend4<M>(Load4(p), Load4(q)));
  if constexpr (Widens(M)) {
    if (n >= 2) {
      Store2(p, Blend2<M>(Load2(p), Load2(q)));
      p += 2;
      q += 2;
      n -= 2;
    }
  }
  for (; n > 0; --n, ++p, ++q) Store1(p, Blend2<M>(Load1(p), Load1(q)));
}

}  // namespace simd128
}  // namespace
