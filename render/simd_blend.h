// The blend rules on packed pixels, written once as templates over a vector type of
// simd_vector.h (V128: four pixels per step, V256: eight), plus the rows of 128-bit steps
// that the SSE2 file uses throughout and the AVX2 file for the heads and tails of its rows.
// Include only from the files named for their instruction set, as simd_vector.h says.
//
// Byte-wise modes map onto one or two packed-byte instructions: saturating add and subtract
// (Add, Sub), the rounded average (d + s + 1) >> 1 (Half, and twice for ThreeQuarters and
// Quarter) and the unsigned maximum (Lighten). Mul and Alpha run in 16-bit words: Mul's
// d * s is at most 65025; Alpha's d * 256 + (s - d) * a lies in 0..65280, so 16-bit lanes,
// which wrap modulo 65536 on the way, still end on the exact value. For a fill the colour is
// fixed, so Alpha precomputes s * a and uses d * (256 - a) + s * a, the same integer.
#pragma once
#include <cstdint>

#include "render/pixel.h"
#include "render/simd_vector.h"

namespace {
namespace simd {

// Mul and Alpha compute in 16-bit words, the other modes in bytes.
constexpr bool InWords(BlendMode m) { return ModeLanes[m] == Lanes::Words; }

// Byte-wise rules, every byte of the vector at once.
template <class V, BlendMode M>
inline typename V::Reg Bytes(typename V::Reg d, typename V::Reg s) {
  if constexpr (M == Mode::Add) {
    return V::AddSatU8(d, s);
  } else if constexpr (M == Mode::Sub) {
    return V::SubSatU8(d, s);
  } else if constexpr (M == Mode::Half) {
    return V::AvgU8(d, s);
  } else if constexpr (M == Mode::ThreeQuarters) {
    return V::AvgU8(V::AvgU8(d, s), s);
  } else if constexpr (M == Mode::Quarter) {
    return V::AvgU8(V::AvgU8(s, d), d);
  } else if constexpr (M == Mode::Lighten) {
    return V::MaxU8(d, s);
  } else {
    (void)d;
    return s;  // Copy
  }
}

// Mul and Alpha on 16-bit words without unpacking: the even bytes of each word (B and R)
// are masked into the low halves, the odd bytes (G and A) shifted down, and each half runs
// the rule in its own words. The even results are shifted back down (the rule's >> 8); the
// odd results are already in place in the high byte of their words, where the >> 8 would
// have put them after the shift back up, so masking them is enough. No pack, no shuffle.
template <class V>
inline typename V::Reg LowBytes(typename V::Reg v) {
  return V::And(v, V::Splat16(0x00FF));
}
template <class V>
inline typename V::Reg HighBytes(typename V::Reg v) {
  return V::template Shr16<8>(v);
}
template <class V>
inline typename V::Reg Rejoin(typename V::Reg evenSums, typename V::Reg oddSums) {
  return V::Or(V::template Shr16<8>(evenSums), V::And(oddSums, V::Splat16(-256)));
}

// Source pixel by pixel (blits): a full vector, or for V128 one or two pixels in the low
// lanes.
template <class V, BlendMode M>
inline typename V::Reg Blend(typename V::Reg d, typename V::Reg s) {
  using Reg = typename V::Reg;
  if constexpr (M == Mode::Alpha) {
    // d * 256 + (s - d) * a per word, wrapping modulo 65536 on the way to 0..65280.
    const Reg a = V::AlphaWords(s);
    const Reg de = LowBytes<V>(d), doo = HighBytes<V>(d);
    const Reg even = V::Add16(V::template Shl16<8>(d), V::MulLo16(V::Sub16(LowBytes<V>(s), de), a));
    const Reg odd =
        V::Add16(V::template Shl16<8>(doo), V::MulLo16(V::Sub16(HighBytes<V>(s), doo), a));
    return Rejoin<V>(even, odd);
  } else if constexpr (M == Mode::Mul) {
    return Rejoin<V>(V::MulLo16(LowBytes<V>(d), LowBytes<V>(s)),
                     V::MulLo16(HighBytes<V>(d), HighBytes<V>(s)));
  } else {
    return Bytes<V, M>(d, s);
  }
}

// One colour for every pixel (fills and spans); the per-call constants are built once, when
// the routine constructs its Solid.
template <class V, BlendMode M>
struct Solid {
  using Reg = typename V::Reg;
  Reg s;
  explicit Solid(Pixel colour) : s(V::Splat32(colour)) {}
  Reg operator()(Reg d) const { return Bytes<V, M>(d, s); }
};

template <class V>
struct Solid<V, Mode::Mul> {
  using Reg = typename V::Reg;
  Reg evenS, oddS;
  explicit Solid(Pixel colour) {
    const Reg s = V::Splat32(colour);
    evenS = LowBytes<V>(s);
    oddS = HighBytes<V>(s);
  }
  Reg operator()(Reg d) const {
    return Rejoin<V>(V::MulLo16(LowBytes<V>(d), evenS), V::MulLo16(HighBytes<V>(d), oddS));
  }
};

// d * (256 - a) + s * a, the same integer as d * 256 + (s - d) * a, with s * a built once.
template <class V>
struct Solid<V, Mode::Alpha> {
  using Reg = typename V::Reg;
  Reg inverse;        // 256 - a in every word
  Reg evenSA, oddSA;  // s * a for the even and the odd bytes
  explicit Solid(Pixel colour) {
    const Reg s = V::Splat32(colour);
    const Reg a = V::Splat16(int16_t(colour >> 24));
    inverse = V::Splat16(int16_t(256 - int32_t(colour >> 24)));
    evenSA = V::MulLo16(LowBytes<V>(s), a);
    oddSA = V::MulLo16(HighBytes<V>(s), a);
  }
  Reg operator()(Reg d) const {
    return Rejoin<V>(V::Add16(V::MulLo16(LowBytes<V>(d), inverse), evenSA),
                     V::Add16(V::MulLo16(HighBytes<V>(d), inverse), oddSA));
  }
};

// Four full steps from p, asking first for the lines one row ahead (ahead bytes on) of
// every 64-byte line they cover: the unrolled body of every long row, at either width.
template <class V, BlendMode M>
inline void SolidBlock(Pixel* p, const Solid<V, M>& op, intptr_t ahead) {
  constexpr int32_t Step = V::Pixels;
  for (int32_t i = 0; i < 4 * Step; i += 16) PrefetchAhead(p + i, ahead);
  V::Store(p, op(V::Load(p)));
  V::Store(p + Step, op(V::Load(p + Step)));
  V::Store(p + 2 * Step, op(V::Load(p + 2 * Step)));
  V::Store(p + 3 * Step, op(V::Load(p + 3 * Step)));
}

template <class V, BlendMode M>
inline void BlendBlock(Pixel* p, const Pixel* q, intptr_t ahead, intptr_t sourceAhead) {
  constexpr int32_t Step = V::Pixels;
  for (int32_t i = 0; i < 4 * Step; i += 16) PrefetchAhead(p + i, ahead);
  for (int32_t i = 0; i < 4 * Step; i += 16) PrefetchAhead(q + i, sourceAhead);
  V::Store(p, Blend<V, M>(V::Load(p), V::Load(q)));
  V::Store(p + Step, Blend<V, M>(V::Load(p + Step), V::Load(q + Step)));
  V::Store(p + 2 * Step, Blend<V, M>(V::Load(p + 2 * Step), V::Load(q + 2 * Step)));
  V::Store(p + 3 * Step, Blend<V, M>(V::Load(p + 3 * Step), V::Load(q + 3 * Step)));
}

// The last 0 to 15 pixels of a row in 128-bit steps, by the bits of the count: two and one
// four-pixel steps, then for Mul and Alpha one pair, for the byte-wise modes pixels one at
// a time, then the odd pixel. Two- and one-pixel steps run the same operations on the low
// lanes, so the tail gets exactly the values the body does. Straight-line code: short rows,
// the common case of small rectangles, pay no loop set-up.
template <BlendMode M>
inline void SolidTail(Pixel* p, int32_t n, const Solid<V128, M>& op) {
  if (n & 8) {
    V128::Store(p, op(V128::Load(p)));
    V128::Store(p + 4, op(V128::Load(p + 4)));
    p += 8;
  }
  if (n & 4) {
    V128::Store(p, op(V128::Load(p)));
    p += 4;
  }
  if (n & 2) {
    if constexpr (InWords(M)) {
      V128::Store2(p, op(V128::Load2(p)));
    } else {
      V128::Store1(p, op(V128::Load1(p)));
      V128::Store1(p + 1, op(V128::Load1(p + 1)));
    }
    p += 2;
  }
  if (n & 1) V128::Store1(p, op(V128::Load1(p)));
}

template <BlendMode M>
inline void BlendTail(Pixel* p, const Pixel* q, int32_t n) {
  if (n & 8) {
    V128::Store(p, Blend<V128, M>(V128::Load(p), V128::Load(q)));
    V128::Store(p + 4, Blend<V128, M>(V128::Load(p + 4), V128::Load(q + 4)));
    p += 8;
    q += 8;
  }
  if (n & 4) {
    V128::Store(p, Blend<V128, M>(V128::Load(p), V128::Load(q)));
    p += 4;
    q += 4;
  }
  if (n & 2) {
    if constexpr (InWords(M)) {
      V128::Store2(p, Blend<V128, M>(V128::Load2(p), V128::Load2(q)));
    } else {
      V128::Store1(p, Blend<V128, M>(V128::Load1(p), V128::Load1(q)));
      V128::Store1(p + 1, Blend<V128, M>(V128::Load1(p + 1), V128::Load1(q + 1)));
    }
    p += 2;
    q += 2;
  }
  if (n & 1) V128::Store1(p, Blend<V128, M>(V128::Load1(p), V128::Load1(q)));
}

// One row in 128-bit steps: one block of four steps per turn of the loop, then the tail. A
// store loop that also counts and branches after every 16 bytes falls well short of the
// store bandwidth on cache-resident targets. Each block also asks for the line one row
// ahead, which the hardware prefetchers do not guess for rows that run backwards through
// memory; that is worth about 40% on targets too large for the caches.
template <BlendMode M>
inline void SolidRow(Pixel* p, int32_t n, const Solid<V128, M>& op, intptr_t ahead) {
  for (; n >= 16; n -= 16, p += 16) SolidBlock<V128, M>(p, op, ahead);
  SolidTail<M>(p, n, op);
}

template <BlendMode M>
inline void BlendRow(Pixel* p, const Pixel* q, int32_t n, intptr_t ahead, intptr_t sourceAhead) {
  for (; n >= 16; n -= 16, p += 16, q += 16) BlendBlock<V128, M>(p, q, ahead, sourceAhead);
  BlendTail<M>(p, q, n);
}

}  // namespace simd
}  // namespace
