// The seven disc plotters written once over a family type. A family provides
//   static void Edge(Pixel* p, Pixel colour, int32_t coverage);   // one edge pixel
//   static void Span(Pixel* first, Pixel colour, uint32_t count); // inner run of a row
// MakeDiscPlotters<Family>() gives the plotter set that DrawDisc calls through. Tests build
// recording families with it, so they see exactly which pixels a disc touches and how.
#pragma once
#include <algorithm>
#include <cstdint>

#include "render/disc.h"
#include "render/viewport.h"

namespace disc_detail {

inline int32_t InRange(int32_t v, int32_t max) { return (v >= 0 && v <= max) ? 1 : 0; }

template <class F>
void Dot(int32_t x, int32_t y, Pixel colour, int32_t coverage) {
  F::Edge(RowTable[y] + x, colour, coverage);
}

template <class F>
void Ring(int32_t a, int32_t b, int32_t left, int32_t right, int32_t top, int32_t bottom,
          Pixel colour, int32_t coverage) {
  Pixel* const row = RowTable[b];
  F::Edge(row + left, colour, coverage);
  F::Edge(row + right, colour, coverage);
  F::Edge(RowTable[top] + a, colour, coverage);
  F::Edge(RowTable[bottom] + a, colour, coverage);
  F::Span(row + left + 1, colour, uint32_t(right - left - 1));
}

template <class F>
void Corners(int32_t left, int32_t right, int32_t top, int32_t bottom, Pixel colour,
             int32_t coverage) {
  F::Edge(RowTable[top] + left, colour, coverage);
  F::Edge(RowTable[top] + right, colour, coverage);
  F::Edge(RowTable[bottom] + left, colour, coverage);
  F::Edge(RowTable[bottom] + right, colour, coverage);
}

// With o = i the second set of four pixels would repeat the first, and the rows at
// distance o are the rows at distance i that this step already fills: both are skipped.
template <class F>
void Step(int32_t leftO, int32_t rightO, int32_t leftI, int32_t rightI, int32_t topO,
          int32_t bottomO, int32_t topI, int32_t bottomI, Pixel colour, int32_t coverage,
          int32_t changed) {
  Pixel* const rowTopI = RowTable[topI];
  Pixel* const rowBottomI = RowTable[bottomI];
  F::Edge(rowTopI + leftO, colour, coverage);
  F::Edge(rowTopI + rightO, colour, coverage);
  F::Edge(rowBottomI + leftO, colour, coverage);
  F::Edge(rowBottomI + rightO, colour, coverage);
  Pixel* const rowTopO = RowTable[topO];
  Pixel* const rowBottomO = RowTable[bottomO];
  if (rightO - leftO != rightI - leftI) {
    F::Edge(rowTopO + leftI, colour, coverage);
    F::Edge(rowTopO + rightI, colour, coverage);
    F::Edge(rowBottomO + leftI, colour, coverage);
    F::Edge(rowBottomO + rightI, colour, coverage);
  } else {
    changed = 0;
  }
  const uint32_t outer = uint32_t(rightO - leftO - 1);
  F::Span(rowTopI + leftO + 1, colour, outer);
  F::Span(rowBottomI + leftO + 1, colour, outer);
  if (changed != 0) {
    const uint32_t inner = uint32_t(rightI - leftI - 1);
    F::Span(rowTopO + leftI + 1, colour, inner);
    F::Span(rowBottomO + leftI + 1, colour, inner);
  }
}

// The clipped plotters compute a row address only for a row inside the viewport.
template <class F>
void RingClipped(int32_t a, int32_t b, int32_t left, int32_t right, int32_t top, int32_t bottom,
                 Pixel colour, int32_t coverage, int32_t clip) {
  using namespace DiscClip;
  if ((clip & (CentreY | Left)) == (CentreY | Left)) F::Edge(RowTable[b] + left, colour, coverage);
  if ((clip & (CentreY | Right)) == (CentreY | Right))
    F::Edge(RowTable[b] + right, colour, coverage);
  if ((clip & (CentreX | Top)) == (CentreX | Top)) F::Edge(RowTable[top] + a, colour, coverage);
  if ((clip & (CentreX | Bottom)) == (CentreX | Bottom))
    F::Edge(RowTable[bottom] + a, colour, coverage);
  if ((clip & CentreY) != 0) {
    const int32_t first = std::max(left + 1, 0);
    const int32_t count = std::min(right, Viewport.MaxX + 1) - first;
    if (count > 0) F::Span(RowTable[b] + first, colour, uint32_t(count));
  }
}

template <class F>
void CornersClipped(int32_t left, int32_t right, int32_t top, int32_t bottom, Pixel colour,
                    int32_t coverage, int32_t clip) {
  using namespace DiscClip;
  if ((clip & (Left | Top)) == (Left | Top)) F::Edge(RowTable[top] + left, colour, coverage);
  if ((clip & (Right | Top)) == (Right | Top)) F::Edge(RowTable[top] + right, colour, coverage);
  if ((clip & (Left | Bottom)) == (Left | Bottom))
    F::Edge(RowTable[bottom] + left, colour, coverage);
  if ((clip & (Right | Bottom)) == (Right | Bottom))
    F::Edge(RowTable[bottom] + right, colour, coverage);
}

// Own flags: bits 0-3 for the columns leftO, rightO, leftI, rightI, bits 4-7 for the rows
// topO, bottomO, topI, bottomI; a pixel is combined when both its bits are set.
template <class F>
void StepClipped(int32_t leftO, int32_t rightO, int32_t leftI, int32_t rightI, int32_t topO,
                 int32_t bottomO, int32_t topI, int32_t bottomI, Pixel colour, int32_t coverage,
                 int32_t changed) {
  const int32_t maxX = Viewport.MaxX;
  const int32_t maxY = Viewport.MaxY;
  const int32_t f = InRange(leftO, maxX) | InRange(rightO, maxX) << 1 | InRange(leftI, maxX) << 2 |
                    InRange(rightI, maxX) << 3 | InRange(topO, maxY) << 4 |
                    InRange(bottomO, maxY) << 5 | InRange(topI, maxY) << 6 |
                    InRange(bottomI, maxY) << 7;
  auto plot = [&](int32_t mask, int32_t x, int32_t y) {
    if ((f & mask) == mask) F::Edge(RowTable[y] + x, colour, coverage);
  };
  plot(0x41, leftO, topI);
  plot(0x42, rightO, topI);
  plot(0x81, leftO, bottomI);
  plot(0x82, rightO, bottomI);
  if (rightO - leftO != rightI - leftI) {
    plot(0x14, leftI, topO);
    plot(0x18, rightI, topO);
    plot(0x24, leftI, bottomO);
    plot(0x28, rightI, bottomO);
  } else {
    changed = 0;
  }
  const int32_t first1 = std::max(leftO + 1, 0);
  const int32_t count1 = std::min(rightO, maxX + 1) - first1;
  if (count1 > 0) {
    if ((f & 0x40) != 0) F::Span(RowTable[topI] + first1, colour, uint32_t(count1));
    if ((f & 0x80) != 0) F::Span(RowTable[bottomI] + first1, colour, uint32_t(count1));
  }
  if (changed != 0) {
    const int32_t first2 = std::max(leftI + 1, 0);
    const int32_t count2 = std::min(rightI, maxX + 1) - first2;
    if (count2 > 0) {
      if ((f & 0x10) != 0) F::Span(RowTable[topO] + first2, colour, uint32_t(count2));
      if ((f & 0x20) != 0) F::Span(RowTable[bottomO] + first2, colour, uint32_t(count2));
    }
  }
}

}  // namespace disc_detail

template <class F>
constexpr DiscPlotterSet MakeDiscPlotters() {
  using namespace disc_detail;
  return DiscPlotterSet{Dot<F>,         Ring<F>,           Corners<F>,    Step<F>,
                        RingClipped<F>, CornersClipped<F>, StepClipped<F>};
}
