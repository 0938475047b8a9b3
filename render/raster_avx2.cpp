// AVX2 routines: fills and blits in every mode and the Mul and Alpha spans, eight pixels per
// step, installed by the dispatcher only after the run-time CPU check. Rows of 16 pixels or
// more first step to a 32-byte boundary; Mul and Alpha finish a row with one masked step,
// the byte-wise modes with the 128-bit forms of the same rules. The byte-wise spans keep
// their SSE2 routines and alignment scheme.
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

// Mul and Alpha on the even and the odd bytes of each word, as in the 128-bit forms.
inline __m256i LowBytes(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
inline __m256i HighBytes(__m256i v) { return _mm256_srli_epi16(v, 8); }
inline __m256i Rejoin(__m256i evenSums, __m256i oddSums) {
  return _mm256_or_si256(_mm256_srli_epi16(evenSums, 8),
                         _mm256_and_si256(oddSums, _mm256_set1_epi16(-256)));
}

template <BlendMode M>
inline __m256i Blend(__m256i d, __m256i s) {
  if constexpr (M == Mode::Alpha) {
    // Each pixel's alpha byte into both words of its lane (byte 3 to bytes 0 and 2).
    const __m256i a = _mm256_shuffle_epi8(
        s, _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3,
                            -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    const __m256i de = LowBytes(d), doo = HighBytes(d);
    const __m256i even = _mm256_add_epi16(_mm256_slli_epi16(d, 8),
                                          _mm256_mullo_epi16(_mm256_sub_epi16(LowBytes(s), de), a));
    const __m256i odd = _mm256_add_epi16(
        _mm256_slli_epi16(doo, 8), _mm256_mullo_epi16(_mm256_sub_epi16(HighBytes(s), doo), a));
    return Rejoin(even, odd);
  } else if constexpr (M == Mode::Mul) {
    return Rejoin(_mm256_mullo_epi16(LowBytes(d), LowBytes(s)),
                  _mm256_mullo_epi16(HighBytes(d), HighBytes(s)));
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
  __m256i evenS, oddS;
  explicit Solid(Pixel colour) {
    const __m256i s = _mm256_set1_epi32(int32_t(colour));
    evenS = LowBytes(s);
    oddS = HighBytes(s);
  }
  __m256i Eight(__m256i d) const {
    return Rejoin(_mm256_mullo_epi16(LowBytes(d), evenS), _mm256_mullo_epi16(HighBytes(d), oddS));
  }
};

template <>
struct Solid<Mode::Alpha> {
  __m256i inverse, evenSA, oddSA;
  explicit Solid(Pixel colour) {
    const __m256i s = _mm256_set1_epi32(int32_t(colour));
    const __m256i a = _mm256_set1_epi16(int16_t(colour >> 24));
    inverse = _mm256_set1_epi16(int16_t(256 - int32_t(colour >> 24)));
    evenSA = _mm256_mullo_epi16(LowBytes(s), a);
    oddSA = _mm256_mullo_epi16(HighBytes(s), a);
  }
  __m256i Eight(__m256i d) const {
    return Rejoin(_mm256_add_epi16(_mm256_mullo_epi16(LowBytes(d), inverse), evenSA),
                  _mm256_add_epi16(_mm256_mullo_epi16(HighBytes(d), inverse), oddSA));
  }
};

}  // namespace simd256

// Mul and Alpha: the last 1 to 7 pixels of a row (all of a row narrower than 8) take one
// masked 8-pixel step, as the word arithmetic costs the same for one pixel as for eight.
// Lanes outside the mask are neither read nor written, so nothing beyond the row is
// touched. The byte-wise modes, cheap per step, finish with the 128-bit forms instead
// (masked stores are slow on some processors). Masks depend only on the width: built once.
inline __m256i TailMask(int32_t n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
inline __m256i MaskedLoad(const Pixel* p, __m256i mask) {
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
inline void MaskedStore(Pixel* p, __m256i mask, __m256i v) {
  _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
}

// Pixels from p to the next 32-byte boundary (0 to 7). Rows long enough step there first
// with the 128-bit forms, so no 32-byte store straddles two cache lines.
inline int32_t HeadToBoundary(const Pixel* p) {
  return int32_t(((32u - (reinterpret_cast<uintptr_t>(p) & 31u)) >> 2) & 7u);
}
inline constexpr int32_t AlignFrom = 16;  // shorter rows are not worth the head step

template <BlendMode M>
inline void FillRow(Pixel* p, int32_t n, const simd256::Solid<M>& wide,
                    const simd128::Solid<M>& narrow, __m256i tailMask, intptr_t ahead) {
  if (n >= AlignFrom) {
    const int32_t head = HeadToBoundary(p);
    simd128::SolidRow<M>(p, head, narrow, ahead);
    p += head;
    n -= head;
  }
  for (; n >= 32; n -= 32, p += 32) {  // unrolled and prefetching, as the 128-bit rows do
    simd128::PrefetchAhead(p, ahead);
    simd128::PrefetchAhead(p + 16, ahead);
    simd256::Store8(p, wide.Eight(simd256::Load8(p)));
    simd256::Store8(p + 8, wide.Eight(simd256::Load8(p + 8)));
    simd256::Store8(p + 16, wide.Eight(simd256::Load8(p + 16)));
    simd256::Store8(p + 24, wide.Eight(simd256::Load8(p + 24)));
  }
  for (; n >= 8; n -= 8, p += 8) simd256::Store8(p, wide.Eight(simd256::Load8(p)));
  if constexpr (simd128::InWords(M)) {
    if (n > 0) MaskedStore(p, tailMask, wide.Eight(MaskedLoad(p, tailMask)));
  } else {
    simd128::SolidRow<M>(p, n, narrow, ahead);
  }
}

template <BlendMode M>
inline void BlitRow(Pixel* p, const Pixel* q, int32_t n, __m256i tailMask, intptr_t ahead,
                    intptr_t sourceAhead) {
  if (n >= AlignFrom) {
    const int32_t head = HeadToBoundary(p);
    simd128::BlendRow<M>(p, q, head, ahead, sourceAhead);
    p += head;
    q += head;
    n -= head;
  }
  for (; n >= 32; n -= 32, p += 32, q += 32) {
    simd128::PrefetchAhead(p, ahead);
    simd128::PrefetchAhead(p + 16, ahead);
    simd128::PrefetchAhead(q, sourceAhead);
    simd128::PrefetchAhead(q + 16, sourceAhead);
    simd256::Store8(p, simd256::Blend<M>(simd256::Load8(p), simd256::Load8(q)));
    simd256::Store8(p + 8, simd256::Blend<M>(simd256::Load8(p + 8), simd256::Load8(q + 8)));
    simd256::Store8(p + 16, simd256::Blend<M>(simd256::Load8(p + 16), simd256::Load8(q + 16)));
    simd256::Store8(p + 24, simd256::Blend<M>(simd256::Load8(p + 24), simd256::Load8(q + 24)));
  }
  for (; n >= 8; n -= 8, p += 8, q += 8)
    simd256::Store8(p, simd256::Blend<M>(simd256::Load8(p), simd256::Load8(q)));
  if constexpr (simd128::InWords(M)) {
    if (n > 0) {
      const __m256i d = MaskedLoad(p, tailMask), s = MaskedLoad(q, tailMask);
      MaskedStore(p, tailMask, simd256::Blend<M>(d, s));
    }
  } else {
    simd128::BlendRow<M>(p, q, n, ahead, sourceAhead);
  }
}

// The masked tail of a Mul or Alpha row covers what its head step and 8-pixel steps leave,
// which depends on where the row starts as well as on its width.
inline __m256i RowTailMask(Pixel* first, int32_t width) {
  const int32_t head = width >= AlignFrom ? HeadToBoundary(first) : 0;
  return TailMask((width - head) & 7);
}

// Byte-wise rectangles narrower than one 8-pixel step never touch the 256-bit registers.
// The narrow paths are functions of their own, so a small rectangle pays for none of the
// wide path's set-up and register saving.
template <BlendMode M>
[[gnu::noinline]] void FillRowsNarrow(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                      int32_t stride) {
  const simd128::Solid<M> op(colour);
  for (int32_t y = 0; y < rows; ++y, first = simd128::Advance(first, stride)) {
    simd128::SolidTail<M>(first, width, op);
  }
}

template <BlendMode M>
[[gnu::noinline]] void BlitNarrow(Pixel* destination, const Pixel* source, int32_t rowLength,
                                  int32_t width, int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y) {
    simd128::BlendTail<M>(destination, source, width);
    destination = simd128::Advance(destination, stride);
    source += rowLength;
  }
}

// Mul and Alpha rows under 16 pixels take no head step: at most one full step and the
// masked rest, with only the wide constants to build.
template <BlendMode M>
[[gnu::noinline]] void FillRowsShort(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                     int32_t stride) {
  const simd256::Solid<M> op(colour);
  const __m256i mask = TailMask(width & 7);
  for (int32_t y = 0; y < rows; ++y, first = simd128::Advance(first, stride)) {
    Pixel* p = first;
    if (width & 8) {
      simd256::Store8(p, op.Eight(simd256::Load8(p)));
      p += 8;
    }
    MaskedStore(p, mask, op.Eight(MaskedLoad(p, mask)));
  }
}

template <BlendMode M>
[[gnu::noinline]] void BlitShort(Pixel* destination, const Pixel* source, int32_t rowLength,
                                 int32_t width, int32_t rows, int32_t stride) {
  const __m256i mask = TailMask(width & 7);
  for (int32_t y = 0; y < rows; ++y) {
    Pixel* p = destination;
    const Pixel* q = source;
    if (width & 8) {
      simd256::Store8(p, simd256::Blend<M>(simd256::Load8(p), simd256::Load8(q)));
      p += 8;
      q += 8;
    }
    MaskedStore(p, mask, simd256::Blend<M>(MaskedLoad(p, mask), MaskedLoad(q, mask)));
    destination = simd128::Advance(destination, stride);
    source += rowLength;
  }
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void FillRowsAvx2(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                      int32_t stride) {
  if constexpr (!simd128::InWords(M)) {
    if (width < 8) return FillRowsNarrow<M>(first, colour, width, rows, stride);
  } else if (width < AlignFrom) {
    return FillRowsShort<M>(first, colour, width, rows, stride);
  }
  const simd256::Solid<M> wide(colour);
  const simd128::Solid<M> narrow(colour);
  // Rows start 32-byte aligned alike when the stride is a multiple of 32, as target rows
  // are; otherwise each row works out its own tail.
  const bool sameHead = (stride & 31) == 0;
  __m256i mask = RowTailMask(first, width);
  for (int32_t y = 0; y < rows; ++y, first = simd128::Advance(first, stride)) {
    if (!sameHead) mask = RowTailMask(first, width);
    FillRow<M>(first, width, wide, narrow, mask, stride);
  }
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void BlitAvx2(Pixel* destination, const Pixel* source, int32_t rowLength,
                                  int32_t width, int32_t rows, int32_t stride) {
  if constexpr (!simd128::InWords(M)) {
    if (width < 8) return BlitNarrow<M>(destination, source, rowLength, width, rows, stride);
  } else if (width < AlignFrom) {
    return BlitShort<M>(destination, source, rowLength, width, rows, stride);
  }
  const bool sameHead = (stride & 31) == 0;
  __m256i mask = RowTailMask(destination, width);
  for (int32_t y = 0; y < rows; ++y) {
    if (!sameHead) mask = RowTailMask(destination, width);
    BlitRow<M>(destination, source, width, mask, stride, intptr_t(rowLength) * 4);
    destination = simd128::Advance(destination, stride);
    source += rowLength;
  }
}

// Mul and Alpha spans: eight pixels per step, then one masked step for the rest.
template <BlendMode M>
PLENWICK_SIMD_ENTRY void SpanWideAvx2(Pixel* p, Pixel colour, uint32_t n) {
  if (n == 0) return;
  const simd256::Solid<M> op(colour);
  for (; n >= 8; n -= 8, p += 8) simd256::Store8(p, op.Eight(simd256::Load8(p)));
  if (n > 0) {
    const __m256i mask = TailMask(int32_t(n));
    MaskedStore(p, mask, op.Eight(MaskedLoad(p, mask)));
  }
}

template <BlendMode M>
void Install(RasterRoutineTables& t) {
  t.FillRows[M] = &FillRowsAvx2<M>;
  t.Blit[M] = &BlitAvx2<M>;
  if constexpr (simd128::InWords(M)) t.Span[M] = &SpanWideAvx2<M>;
}
}  // namespace

void InstallAvx2Routines(RasterRoutineTables& tables) {
#define PLENWICK_INSTALL(name, number, lanes) Install<Mode::name>(tables);
  PLENWICK_BLEND_MODES(PLENWICK_INSTALL)
#undef PLENWICK_INSTALL
  tables.FillRows[0] = tables.FillRows[Mode::Copy];
  tables.Blit[0] = tables.Blit[Mode::Copy];
}
