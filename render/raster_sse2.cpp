// SSE2 fill, column, blit and span routines for every mode: the kernels of simd_blend.h on
// V128. On x86-64 SSE2 is part of the baseline, so this file's -msse2 changes nothing there.
// On 32-bit x86 the flag is this file's own, and the dispatcher installs its routines only
// after the run-time CPU check reports SSE2; the 32-bit Windows build goes further and
// compiles every file with SSE2 (its float arithmetic runs in SSE registers), so that
// program as a whole needs a processor with SSE2.
#include <cstdint>

#include "render/dispatch.h"
#include "render/simd_blend.h"

namespace {
using namespace simd;

template <BlendMode M>
PLENWICK_SIMD_ENTRY void FillRowsSse2(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                      int32_t stride) {
  const Solid<V128, M> op(colour);
  if (width < 8) {
    // Narrow rectangles get a copy of the row loop specialised for short rows.
    for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride))
      SolidTail<M>(first, width, op);
    return;
  }
  for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride))
    SolidRow<M>(first, width, op, stride);
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void FillColumnSse2(Pixel* first, Pixel colour, int32_t rows, int32_t stride) {
  const Solid<V128, M> op(colour);
  for (int32_t y = 0; y < rows; ++y, first = Advance(first, stride))
    V128::Store1(first, op(V128::Load1(first)));
}

template <BlendMode M>
PLENWICK_SIMD_ENTRY void BlitSse2(Pixel* destination, const Pixel* source, int32_t rowLength,
                                  int32_t width, int32_t rows, int32_t stride) {
  if (width < 8) {
    for (int32_t y = 0; y < rows; ++y) {
      BlendTail<M>(destination, source, width);
      destination = Advance(destination, stride);
      source += rowLength;
    }
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    BlendRow<M>(destination, source, width, stride, intptr_t(rowLength) * 4);
    destination = Advance(destination, stride);
    source += rowLength;
  }
}

// Groups of 4 pixels with unaligned accesses, then 2, then 1.
template <BlendMode M>
inline void SpanInGroups(Pixel* p, uint32_t n, const Solid<V128, M>& op) {
  for (; n >= 4; n -= 4, p += 4) V128::Store(p, op(V128::Load(p)));
  if (n & 2u) {
    V128::Store2(p, op(V128::Load2(p)));
    p += 2;
  }
  if (n & 1u) V128::Store1(p, op(V128::Load1(p)));
}

// Copy, Add, Sub, Lighten and Half: a run longer than 27 pixels steps to a 16-byte boundary
// (one pixel if the address is not a multiple of 8, then two if it is not a multiple of
// 16), takes blocks of 16 pixels with aligned accesses (at least one block remains), then
// 8, 4, 2 and 1 pixels by the bits of what is left. Shorter runs take groups of 4 with
// unaligned accesses, then 2, then 1. A pixel address that is not even a multiple of 4
// cannot be aligned that way and takes the unaligned path whatever its length.
template <BlendMode M>
PLENWICK_SIMD_ENTRY void SpanAlignedSse2(Pixel* p, Pixel colour, uint32_t n) {
  const Solid<V128, M> op(colour);
  if (n > 27 && (reinterpret_cast<uintptr_t>(p) & 3u) == 0) {
    if (reinterpret_cast<uintptr_t>(p) & 4u) {
      V128::Store1(p, op(V128::Load1(p)));
      ++p;
      --n;
    }
    if (reinterpret_cast<uintptr_t>(p) & 8u) {
      V128::Store2(p, op(V128::Load2(p)));
      p += 2;
      n -= 2;
    }
    for (uint32_t blocks = n >> 4; blocks > 0; --blocks, p += 16) {
      V128::StoreAligned(p, op(V128::LoadAligned(p)));
      V128::StoreAligned(p + 4, op(V128::LoadAligned(p + 4)));
      V128::StoreAligned(p + 8, op(V128::LoadAligned(p + 8)));
      V128::StoreAligned(p + 12, op(V128::LoadAligned(p + 12)));
    }
    if (n & 8u) {
      V128::StoreAligned(p, op(V128::LoadAligned(p)));
      V128::StoreAligned(p + 4, op(V128::LoadAligned(p + 4)));
      p += 8;
    }
    if (n & 4u) {
      V128::StoreAligned(p, op(V128::LoadAligned(p)));
      p += 4;
    }
    n &= 3u;
  }
  SpanInGroups<M>(p, n, op);
}

// ThreeQuarters and Quarter: groups of 4 with unaligned accesses, then 2, then 1. Mul and
// Alpha take the same groups: their word arithmetic handles four pixels per 16 bytes just
// as well as two, so pairs would only halve the work per instruction.
template <BlendMode M>
PLENWICK_SIMD_ENTRY void SpanGroupsSse2(Pixel* p, Pixel colour, uint32_t n) {
  SpanInGroups<M>(p, n, Solid<V128, M>(colour));
}

// What SSE2 provides over the scalar routines: the fills and blits of every mode, and each
// mode's span in the scheme that suits it (above).
// clang-format off
#define PLENWICK_SSE2_PATHS(name, number, lanes)  \
  {Mode::name, &FillRowsSse2<Mode::name>},        \
  {Mode::name, &FillColumnSse2<Mode::name>},      \
  {Mode::name, &BlitSse2<Mode::name>},
constexpr RasterFastPath Paths[] = {
    PLENWICK_BLEND_MODES(PLENWICK_SSE2_PATHS)
    {Mode::Copy, &SpanAlignedSse2<Mode::Copy>},
    {Mode::Alpha, &SpanGroupsSse2<Mode::Alpha>},
    {Mode::Add, &SpanAlignedSse2<Mode::Add>},
    {Mode::Sub, &SpanAlignedSse2<Mode::Sub>},
    {Mode::Mul, &SpanGroupsSse2<Mode::Mul>},
    {Mode::Half, &SpanAlignedSse2<Mode::Half>},
    {Mode::ThreeQuarters, &SpanGroupsSse2<Mode::ThreeQuarters>},
    {Mode::Quarter, &SpanGroupsSse2<Mode::Quarter>},
    {Mode::Lighten, &SpanAlignedSse2<Mode::Lighten>},
};
#undef PLENWICK_SSE2_PATHS
// clang-format on
static_assert(FastPathModesValid(Paths));
}  // namespace

constinit const RasterFastPaths Sse2FastPaths = {Paths, int32_t(sizeof Paths / sizeof Paths[0])};
