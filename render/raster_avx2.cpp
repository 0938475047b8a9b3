// AVX2 routines: fills and blits in every mode and the Mul and Alpha spans, the kernels of
// simd_blend.h on V256, eight pixels per step, installed by the dispatcher only after the
// run-time CPU check. Rows of 16 pixels or more first step to a 32-byte boundary; Mul and
// Alpha finish a row with one masked step, the byte-wise modes with the same kernels on
// V128 (compiled here with AVX2, so in its 128-bit encodings). The byte-wise spans keep
// their SSE2 routines and alignment scheme.
#include <cstdint>

#include "render/dispatch.h"
#include "render/simd_blend.h"

namespace {
using namespace simd;

// Mul and Alpha: the last 1 to 7 pixels of a row (all of a row narrower than 8) take one
// masked 8-pixel step, as the word arithmetic costs the same for one pixel as for eight.
// Lanes outside the mask are neither read nor written, so nothing beyond the row is
// touched. The byte-wise modes, cheap per step, finish with the 128-bit forms instead
// (masked stores are slow on some processors). A mask is never built inside a row: each
// routine builds it once per call, or once per row where the rows' 32-byte alignment
// differs and with it the pixels the head step leaves (see RowTailMask).

// Pixels from p to the next 32-byte boundary (0 to 7). Rows long enough step there first
// with the 128-bit forms, so no 32-byte store straddles two cache lines.
inline int32_t HeadToBoundary(const Pixel* p) {
  return int32_t(((32u - (reinterpret_cast<uintptr_t>(p) & 31u)) >> 2) & 7u);
}
inline constexpr int32_t AlignFrom = 16;  // shorter rows are not worth the head step

template <BlendMode M>
inline void FillRow(Pixel* p, int32_t n, const Solid<V256, M>& wide, const Solid<V128, M>& narrow,
                    V256::Reg tailMask, intptr_t ahead) {
  if (n >= AlignFrom) {
    const int32_t head = HeadToBoundary(p);
    SolidRow<M>(p, head, narrow, ahead);
    p += head;
    n -= head;
  }
  // Unrolled and prefetching, as the 128-bit rows are.
  for (; n >= 32; n -= 32, p += 32) SolidBlock<V256, M>(p, wide, ahead);
  for (; n >= 8; n -= 8, p += 8) V256::Store(p, wide(V256::Load(p)));
  if constexpr (InWords(M)) {
    if (n > 0) V256::MaskedStore(p, tailMask, wide(V256::MaskedLoad(p, tailMask)));
  } else {
    SolidRow<M>(p, n, narrow, ahead);
  }
}

template <BlendMode M>
inline void BlitRow(Pixel* p, const Pixel* q, int32_t n, V256::Reg tailMask, intptr_t ahead,
                    intptr_t sourceAhead) {
  if (n >= AlignFrom) {
    const int32_t head = HeadToBoundary(p);
    BlendRow<M>(p, q, head, ahead, sourceAhead);
    p += head;
    q += head;
    n -= head;
  }
  for (; n >= 32; n -= 32, p += 32, q += 32) BlendBlock<V256, M>(p, q, ahead, sourceAhead);
  for (; n >= 8; n -= 8, p += 8, q += 8)
    V256::Store(p, Blend<V256, M>(V256::Load(p), V256::Load(q)));
  if constexpr (InWords(M)) {
    if (n > 0) {
      const V256::Reg d = V256::MaskedLoad(p, tailMask), s = V256::MaskedLoad(q, tailMask);
      V256::MaskedStore(p, tailMask, Blend<V256, M>(d, s));
    }
  } else {
    BlendRow<M>(p, q, n, ahead, sourceAhead);
  }
}

// The masked tail of a Mul or Alpha row covers what its head step and 8-pixel steps leave,
// which depends on where the row starts as well as on its width.
inline V256::Reg RowTailMask(Pixel* first, int32_t width) {
  const int32_t head = width >= AlignFrom ? HeadToBoundary(first) : 0;
  return V256::LanesBelow((width - head) & 7);
}

// Byte-wise rectangles narrower than one 8-pixel step never touch the 256-bit registers.
// The narrow paths are functions of their own, so a small rectangle pays for none of the
// wide path's set-up and register saving.
template <BlendMode M>
[[gnu::noinline]] PLENWICK_SIMD_ALIGNED void FillRowsNarrow(Pixel* first, Pixel colour,
                                                            int32_t width, int32_t rows,
                                                            int32_t stride) {
  const Solid<V128, M> op(colour);
  for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride)) {
    SolidTail<M>(first, width, op);
  }
}

template <BlendMode M>
[[gnu::noinline]] PLENWICK_SIMD_ALIGNED void BlitNarrow(Pixel* destination, const Pixel* source,
                                                        int32_t rowLength, int32_t width,
                                                        int32_t rows, int32_t stride) {
  for (int32_t y = 0; y < rows; ++y) {
    BlendTail<M>(destination, source, width);
    destination = Advance(destination, stride);
    source += rowLength;
  }
}

// Mul and Alpha rows under 16 pixels take no head step: at most one full step and the
// masked rest, with only the wide constants to build.
template <BlendMode M>
[[gnu::noinline]] PLENWICK_SIMD_ALIGNED void FillRowsShort(Pixel* first, Pixel colour,
                                                           int32_t width, int32_t rows,
                                                           int32_t stride) {
  const Solid<V256, M> op(colour);
  const V256::Reg mask = V256::LanesBelow(width & 7);
  for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride)) {
    Pixel* p = first;
    if (width & 8) {
      V256::Store(p, op(V256::Load(p)));
      p += 8;
    }
    V256::MaskedStore(p, mask, op(V256::MaskedLoad(p, mask)));
  }
}

template <BlendMode M>
[[gnu::noinline]] PLENWICK_SIMD_ALIGNED void BlitShort(Pixel* destination, const Pixel* source,
                                                       int32_t rowLength, int32_t width,
                                                       int32_t rows, int32_t stride) {
  const V256::Reg mask = V256::LanesBelow(width & 7);
  for (int32_t y = 0; y < rows; ++y) {
    Pixel* p = destination;
    const Pixel* q = source;
    if (width & 8) {
      V256::Store(p, Blend<V256, M>(V256::Load(p), V256::Load(q)));
      p += 8;
      q += 8;
    }
    const V256::Reg d = V256::MaskedLoad(p, mask), s = V256::MaskedLoad(q, mask);
    V256::MaskedStore(p, mask, Blend<V256, M>(d, s));
    destination = Advance(destination, stride);
    source += rowLength;
  }
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void FillRowsAvx2(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                      int32_t stride) {
  if constexpr (!InWords(M)) {
    if (width < 8) return FillRowsNarrow<M>(first, colour, width, rows, stride);
  } else if (width < AlignFrom) {
    return FillRowsShort<M>(first, colour, width, rows, stride);
  }
  const Solid<V256, M> wide(colour);
  const Solid<V128, M> narrow(colour);
  // Rows start 32-byte aligned alike when the stride is a multiple of 32, as target rows
  // are; otherwise each row works out its own tail.
  const bool sameHead = (stride & 31) == 0;
  V256::Reg mask = RowTailMask(first, width);
  for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride)) {
    if (!sameHead) mask = RowTailMask(first, width);
    FillRow<M>(first, width, wide, narrow, mask, stride);
  }
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void BlitAvx2(Pixel* destination, const Pixel* source, int32_t rowLength,
                                  int32_t width, int32_t rows, int32_t stride) {
  if constexpr (!InWords(M)) {
    if (width < 8) return BlitNarrow<M>(destination, source, rowLength, width, rows, stride);
  } else if (width < AlignFrom) {
    return BlitShort<M>(destination, source, rowLength, width, rows, stride);
  }
  const bool sameHead = (stride & 31) == 0;
  V256::Reg mask = RowTailMask(destination, width);
  for (int32_t y = 0; y < rows; ++y) {
    if (!sameHead) mask = RowTailMask(destination, width);
    BlitRow<M>(destination, source, width, mask, stride, intptr_t(rowLength) * 4);
    destination = Advance(destination, stride);
    source += rowLength;
  }
}

// Mul and Alpha spans: eight pixels per step, then one masked step for the rest.
template <BlendMode M>
PLENWICK_SIMD_ENTRY void SpanWideAvx2(Pixel* p, Pixel colour, uint32_t n) {
  if (n == 0) return;
  const Solid<V256, M> op(colour);
  for (; n >= 8; n -= 8, p += 8) V256::Store(p, op(V256::Load(p)));
  if (n > 0) {
    const V256::Reg mask = V256::LanesBelow(int32_t(n));
    V256::MaskedStore(p, mask, op(V256::MaskedLoad(p, mask)));
  }
}

// What AVX2 provides over SSE2: the fills and blits of every mode, and the spans of the
// modes computed in words; the column fills and the other spans stay SSE2's.
// clang-format off
#define PLENWICK_AVX2_PATHS(name, number, lanes)  \
  {Mode::name, &FillRowsAvx2<Mode::name>},        \
  {Mode::name, &BlitAvx2<Mode::name>},
constexpr RasterFastPath Paths[] = {
    PLENWICK_BLEND_MODES(PLENWICK_AVX2_PATHS)
    {Mode::Alpha, &SpanWideAvx2<Mode::Alpha>},
    {Mode::Mul, &SpanWideAvx2<Mode::Mul>},
};
#undef PLENWICK_AVX2_PATHS
// clang-format on
static_assert(FastPathModesValid(Paths));
}  // namespace

constinit const RasterFastPaths Avx2FastPaths = {Paths, int32_t(sizeof Paths / sizeof Paths[0])};
