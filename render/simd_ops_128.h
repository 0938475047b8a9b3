// The blend rules on 128-bit vectors, shared by the SSE2 and AVX2 files (the AVX2 file uses
// them for the last pixels of a row). Everything sits in an unnamed namespace: each SIMD
// file gets its own copy compiled with its own flags, so the linker can never pick a copy
// built for a wider instruction set to serve a baseline caller.
//
// Byte-wise modes map onto one or two packed-byte instructions: saturating add and subtract
// (Add, Sub), the rounded average (d + s + 1) >> 1 (Half, and twice for ThreeQuarters and
// Quarter) and the unsigned maximum (Lighten). Mul and Alpha run in 16-bit words: Mul's
// d * s is at most 65025; Alpha's d * 256 + (s - d) * a lies in 0..65280, so 16-bit lanes,
// which wrap modulo 65536 on the way, still end on the exact value. For a fill the colour is
// fixed, so Alpha precomputes s * a and uses d * (256 - a) + s * a, the same integer.
#pragma once
#if !defined(__SSE2__)
#error "simd_ops_128.h is only for files built with SSE2 or wider"
#endif
#include <emmintrin.h>

#include <cstdint>

#include "render/pixel.h"

namespace {
namespace simd128 {

inline __m128i Load4(const Pixel* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4Aligned(const Pixel* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4Aligned(Pixel* p, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load2(const Pixel* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store2(Pixel* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load1(const Pixel* p) { return _mm_cvtsi32_si128(int32_t(*p)); }
inline void Store1(Pixel* p, __m128i v) { *p = Pixel(_mm_cvtsi128_si32(v)); }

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

// Mul and Alpha compute in 16-bit words, the other modes in bytes.
constexpr bool InWords(BlendMode m) { return ModeLanes[m] == Lanes::Words; }

// Mul and Alpha on 16-bit words without unpacking: the even bytes of each word (B and R)
// are masked into the low halves, the odd bytes (G and A) shifted down, and each half runs
// the rule in its own words. The even results are shifted back down (the rule's >> 8); the
// odd results are already in place in the high byte of their words, where the >> 8 would
// have put them after the shift back up, so masking them is enough. No pack, no shuffle.
inline __m128i LowBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
inline __m128i HighBytes(__m128i v) { return _mm_srli_epi16(v, 8); }
inline __m128i Rejoin(__m128i evenSums, __m128i oddSums) {
  return _mm_or_si128(_mm_srli_epi16(evenSums, 8), _mm_and_si128(oddSums, _mm_set1_epi16(-256)));
}
// Each pixel's alpha in both words of its 32-bit lane.
inline __m128i AlphaWords(__m128i s) {
  const __m128i a = _mm_srli_epi32(s, 24);
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

// Source pixel by pixel (blits): four pixels, or one or two in the low lanes.
template <BlendMode M>
inline __m128i Blend(__m128i d, __m128i s) {
  if constexpr (M == Mode::Alpha) {
    // d * 256 + (s - d) * a per word, wrapping modulo 65536 on the way to 0..65280.
    const __m128i a = AlphaWords(s);
    const __m128i de = LowBytes(d), doo = HighBytes(d);
    const __m128i even =
        _mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(LowBytes(s), de), a));
    const __m128i odd =
        _mm_add_epi16(_mm_slli_epi16(doo, 8), _mm_mullo_epi16(_mm_sub_epi16(HighBytes(s), doo), a));
    return Rejoin(even, odd);
  } else if constexpr (M == Mode::Mul) {
    return Rejoin(_mm_mullo_epi16(LowBytes(d), LowBytes(s)),
                  _mm_mullo_epi16(HighBytes(d), HighBytes(s)));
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
};

template <>
struct Solid<Mode::Mul> {
  __m128i evenS, oddS;
  explicit Solid(Pixel colour) {
    const __m128i s = _mm_set1_epi32(int32_t(colour));
    evenS = LowBytes(s);
    oddS = HighBytes(s);
  }
  __m128i Four(__m128i d) const {
    return Rejoin(_mm_mullo_epi16(LowBytes(d), evenS), _mm_mullo_epi16(HighBytes(d), oddS));
  }
};

// d * (256 - a) + s * a, the same integer as d * 256 + (s - d) * a, with s * a built once.
template <>
struct Solid<Mode::Alpha> {
  __m128i inverse;        // 256 - a in every word
  __m128i evenSA, oddSA;  // s * a for the even and the odd bytes
  explicit Solid(Pixel colour) {
    const __m128i s = _mm_set1_epi32(int32_t(colour));
    const __m128i a = _mm_set1_epi16(int16_t(colour >> 24));
    inverse = _mm_set1_epi16(int16_t(256 - int32_t(colour >> 24)));
    evenSA = _mm_mullo_epi16(LowBytes(s), a);
    oddSA = _mm_mullo_epi16(HighBytes(s), a);
  }
  __m128i Four(__m128i d) const {
    return Rejoin(_mm_add_epi16(_mm_mullo_epi16(LowBytes(d), inverse), evenSA),
                  _mm_add_epi16(_mm_mullo_epi16(HighBytes(d), inverse), oddSA));
  }
};

// The last 0 to 15 pixels of a row, by the bits of the count: two and one four-pixel steps,
// then for Mul and Alpha one pair, for the byte-wise modes pixels one at a time, then the
// odd pixel. Two- and one-pixel steps run the same operations on the low lanes, so the tail
// gets exactly the values the body does. Straight-line code: short rows, the common case of
// small rectangles, pay no loop set-up.
template <BlendMode M>
inline void SolidTail(Pixel* p, int32_t n, const Solid<M>& op) {
  if (n & 8) {
    Store4(p, op.Four(Load4(p)));
    Store4(p + 4, op.Four(Load4(p + 4)));
    p += 8;
  }
  if (n & 4) {
    Store4(p, op.Four(Load4(p)));
    p += 4;
  }
  if (n & 2) {
    if constexpr (InWords(M)) {
      Store2(p, op.Four(Load2(p)));
    } else {
      Store1(p, op.Four(Load1(p)));
      Store1(p + 1, op.Four(Load1(p + 1)));
    }
    p += 2;
  }
  if (n & 1) Store1(p, op.Four(Load1(p)));
}

template <BlendMode M>
inline void BlendTail(Pixel* p, const Pixel* q, int32_t n) {
  if (n & 8) {
    Store4(p, Blend<M>(Load4(p), Load4(q)));
    Store4(p + 4, Blend<M>(Load4(p + 4), Load4(q + 4)));
    p += 8;
    q += 8;
  }
  if (n & 4) {
    Store4(p, Blend<M>(Load4(p), Load4(q)));
    p += 4;
    q += 4;
  }
  if (n & 2) {
    if constexpr (InWords(M)) {
      Store2(p, Blend<M>(Load2(p), Load2(q)));
    } else {
      Store1(p, Blend<M>(Load1(p), Load1(q)));
      Store1(p + 1, Blend<M>(Load1(p + 1), Load1(q + 1)));
    }
    p += 2;
    q += 2;
  }
  if (n & 1) Store1(p, Blend<M>(Load1(p), Load1(q)));
}

// One row: four four-pixel steps per turn of the loop, then the tail. A store loop that
// also counts and branches after every 16 bytes falls well short of the store bandwidth on
// cache-resident targets. Each turn also asks for the line one row ahead (ahead bytes on),
// which the hardware prefetchers do not guess for rows that run backwards through memory;
// that is worth about 40% on targets too large for the caches.
template <BlendMode M>
inline void SolidRow(Pixel* p, int32_t n, const Solid<M>& op, intptr_t ahead) {
  for (; n >= 16; n -= 16, p += 16) {
    PrefetchAhead(p, ahead);
    Store4(p, op.Four(Load4(p)));
    Store4(p + 4, op.Four(Load4(p + 4)));
    Store4(p + 8, op.Four(Load4(p + 8)));
    Store4(p + 12, op.Four(Load4(p + 12)));
  }
  SolidTail<M>(p, n, op);
}

template <BlendMode M>
inline void BlendRow(Pixel* p, const Pixel* q, int32_t n, intptr_t ahead, intptr_t sourceAhead) {
  for (; n >= 16; n -= 16, p += 16, q += 16) {
    PrefetchAhead(p, ahead);
    PrefetchAhead(q, sourceAhead);
    Store4(p, Blend<M>(Load4(p), Load4(q)));
    Store4(p + 4, Blend<M>(Load4(p + 4), Load4(q + 4)));
    Store4(p + 8, Blend<M>(Load4(p + 8), Load4(q + 8)));
    Store4(p + 12, Blend<M>(Load4(p + 12), Load4(q + 12)));
  }
  BlendTail<M>(p, q, n);
}

}  // namespace simd128
}  // namespace
