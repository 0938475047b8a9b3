// Vector types for the packed raster routines: V128 over __m128i (SSE2) and, in files built
// with AVX2, V256 over __m256i. Both offer the same operations under the same names, so a
// kernel written once as a template over the type compiles to the instructions of either
// width. Operations one width alone needs (the partial loads of V128, the masked accesses of
// V256) are members of that type only.
//
// Everything sits in an unnamed namespace: each SIMD file gets its own copy compiled with
// its own flags, so the linker can never pick a copy built for a wider instruction set to
// serve a baseline caller. Include this only from the files named for their instruction set
// (foo_sse2.cpp, foo_avx2.cpp), which alone get the wider flags.
#pragma once
#if !defined(__SSE2__)
#error "simd_vector.h is only for files built with SSE2 or wider"
#endif
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "render/pixel.h"

namespace {
namespace simd {

struct V128 {
  using Reg = __m128i;
  static constexpr int32_t Pixels = 4;

  static Reg Load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(Pixel* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Reg LoadAligned(const Pixel* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void StoreAligned(Pixel* p, Reg v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  // Two pixels or one, in the low lanes (the others read as zero, and are not stored).
  static Reg Load2(const Pixel* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void Store2(Pixel* p, Reg v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
  static Reg Load1(const Pixel* p) { return _mm_cvtsi32_si128(int32_t(*p)); }
  static void Store1(Pixel* p, Reg v) { *p = Pixel(_mm_cvtsi128_si32(v)); }

  static Reg Splat32(Pixel v) { return _mm_set1_epi32(int32_t(v)); }
  static Reg Splat16(int16_t v) { return _mm_set1_epi16(v); }

  static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  static Reg AddSatU8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
  static Reg SubSatU8(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
  static Reg AvgU8(Reg a, Reg b) { return _mm_avg_epu8(a, b); }
  static Reg MaxU8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
  static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
  static Reg MulLo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
  template <int N>
  static Reg Shl16(Reg v) {
    return _mm_slli_epi16(v, N);
  }
  template <int N>
  static Reg Shr16(Reg v) {
    return _mm_srli_epi16(v, N);
  }

  // Each pixel's alpha byte in both 16-bit words of its lane. SSE2 has no byte shuffle:
  // shift the byte down, then copy it into the upper word.
  static Reg AlphaWords(Reg s) {
    const Reg a = _mm_srli_epi32(s, 24);
    return _mm_or_si128(a, _mm_slli_epi32(a, 16));
  }
};

#if defined(__AVX2__)
struct V256 {
  using Reg = __m256i;
  static constexpr int32_t Pixels = 8;

  static Reg Load(const Pixel* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void Store(Pixel* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // The first n lanes (n = 0..8) set, for the masked accesses.
  static Reg LanesBelow(int32_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  // Lanes outside the mask are neither read (they read as zero) nor written.
  static Reg MaskedLoad(const Pixel* p, Reg mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
  }
  static void MaskedStore(Pixel* p, Reg mask, Reg v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
  }

  static Reg Splat32(Pixel v) { return _mm256_set1_epi32(int32_t(v)); }
  static Reg Splat16(int16_t v) { return _mm256_set1_epi16(v); }

  static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static Reg AddSatU8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
  static Reg SubSatU8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
  static Reg AvgU8(Reg a, Reg b) { return _mm256_avg_epu8(a, b); }
  static Reg MaxU8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
  static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
  static Reg MulLo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
  template <int N>
  static Reg Shl16(Reg v) {
    return _mm256_slli_epi16(v, N);
  }
  template <int N>
  static Reg Shr16(Reg v) {
    return _mm256_srli_epi16(v, N);
  }

  // Each pixel's alpha byte in both 16-bit words of its lane: one byte shuffle (byte 3 of
  // each lane to bytes 0 and 2, zeros into bytes 1 and 3).
  static Reg AlphaWords(Reg s) {
    return _mm256_shuffle_epi8(
        s, _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3,
                            -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
  }
};
#endif

// Asks for the cache line bytes away from p (the same place in the next row). A prefetch
// never faults, so the address past the last row needs no test; it is formed as an integer
// because it may lie outside the block.
inline void PrefetchAhead(const Pixel* p, intptr_t bytes) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes)),
               _MM_HINT_T0);
}

inline Pixel* Advance(Pixel* p, int32_t bytes) {
  return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(p) + bytes);
}

}  // namespace simd
}  // namespace
