#include "render/disc.h"

#include <bit>
#include <cmath>

#include "render/bytes.h"
#include "render/disc_plotters.h"
#include "render/misuse.h"
#include "render/span.h"
#include "render/viewport.h"

// Edge rules, per byte of the pixel (alpha included), d the destination byte, s the
// colour's byte, c the coverage 0..255, Ca the colour's alpha byte:
//   Copy   (d * 256 + (s - d) * c) >> 8
//   Alpha  e = (Ca * c) >> 8, then (d * 256 + (s - d) * e) >> 8
//   Add    min(d + ((s * c) >> 8), 255)
//   Sub    max(d - ((s * c) >> 8), 0)
//   Mul    m = (0xFF * 256 + (s - 0xFF) * c) >> 8 for colour bytes, (s * c) >> 8 for alpha
//          (the blend from 0x00FFFFFF towards the colour), then (d * m) >> 8
// The inside always takes the full colour through the span of the family's mode.

namespace {

struct CopyFamily {
  static void Edge(Pixel* p, Pixel colour, int32_t c) { *p = LerpBytes(*p, colour, uint32_t(c)); }
  static void Span(Pixel* first, Pixel colour, uint32_t count) { SpanCopy(first, colour, count); }
};

struct AlphaFamily {
  static void Edge(Pixel* p, Pixel colour, int32_t c) {
    *p = LerpBytes(*p, colour, (AlphaOf(colour) * uint32_t(c)) >> 8);
  }
  static void Span(Pixel* first, Pixel colour, uint32_t count) { SpanAlpha(first, colour, count); }
};

struct AddFamily {
  static void Edge(Pixel* p, Pixel colour, int32_t c) {
    *p = AddBytesSaturated(*p, ScaleBytes(colour, uint32_t(c)));
  }
  static void Span(Pixel* first, Pixel colour, uint32_t count) { SpanAdd(first, colour, count); }
};

struct SubFamily {
  static void Edge(Pixel* p, Pixel colour, int32_t c) {
    *p = SubBytesSaturated(*p, ScaleBytes(colour, uint32_t(c)));
  }
  static void Span(Pixel* first, Pixel colour, uint32_t count) { SpanSub(first, colour, count); }
};

struct MulFamily {
  static void Edge(Pixel* p, Pixel colour, int32_t c) {
    *p = MulBytes(*p, LerpBytes(0x00FFFFFFu, colour, uint32_t(c)));
  }
  static void Span(Pixel* first, Pixel colour, uint32_t count) { SpanMul(first, colour, count); }
};

constexpr DiscPlotterSet CopyPlotters = MakeDiscPlotters<CopyFamily>();
constexpr DiscPlotterSet AlphaPlotters = MakeDiscPlotters<AlphaFamily>();
constexpr DiscPlotterSet AddPlotters = MakeDiscPlotters<AddFamily>();
constexpr DiscPlotterSet SubPlotters = MakeDiscPlotters<SubFamily>();
constexpr DiscPlotterSet MulPlotters = MakeDiscPlotters<MulFamily>();

const float Pi = std::bit_cast<float>(0x40490FDBu);

using disc_detail::InRange;

}  // namespace

DiscPlotterSet DiscPlotters = CopyPlotters;
int32_t DiscMode = -1;

void SelectDiscPlotters(BlendMode mode) {
  if (mode == DiscMode) return;
  switch (mode) {
    case Mode::Alpha: DiscPlotters = AlphaPlotters; break;
    case Mode::Add: DiscPlotters = AddPlotters; break;
    case Mode::Sub: DiscPlotters = SubPlotters; break;
    case Mode::Mul: DiscPlotters = MulPlotters; break;
    default: DiscPlotters = CopyPlotters; break;
  }
  DiscMode = mode;
}

int32_t CornerCoverage(float q) {
  if (double(q) <= 0.575) return 0;
  const float t = q - 0.25f;
  const float s = float(std::sqrt(double(t)) - 0.5);
  float v = Pi * s;
  v = v * s;
  v = v * 63.75f;
  return int32_t(v);
}

void DrawDisc(int32_t a, int32_t b, float r, Pixel colour, BlendMode mode) {
  PLENWICK_CHECK_DRAWING("DrawDisc");
  SelectDiscPlotters(mode);
  // Outside the radius domain: nothing for a negative or NaN radius (the coverage and
  // the loop bounds would be meaningless), the largest disc for a larger one.
  if (!(r >= 0.0f)) return;
  if (r > MaxDiscRadius) r = MaxDiscRadius;
  const int32_t maxX = Viewport.MaxX;
  const int32_t maxY = Viewport.MaxY;

  if (double(r) <= 0.501) {
    if (InRange(a, maxX) != 0 && InRange(b, maxY) != 0)
      DiscPlotters.DiscDot(a, b, colour, int32_t(double(r) * 510.0));
    return;
  }

  const float p = r + 0.5f;
  const int32_t n = int32_t(p);
  // Decided in 64 bits so that a centre near the ends of the int32 range cannot overflow;
  // once the square meets the viewport every coordinate below fits easily.
  if (int64_t(b) + n < 0 || int64_t(a) + n < 0 || int64_t(a) - n > maxX || int64_t(b) - n > maxY)
    return;
  const int32_t left = a - n, right = a + n, top = b - n, bottom = b + n;
  const int32_t clip = InRange(left, maxX) | InRange(right, maxX) << 1 | InRange(top, maxY) << 2 |
                       InRange(bottom, maxY) << 3 | InRange(a, maxX) << 4 | InRange(b, maxY) << 5;

  const int32_t ring = int32_t((double(p) - double(n)) * 255.0);
  const float q = r * r;

  // Clip once, up front: a disc whose bounding square is inside takes plotters that never
  // test a coordinate.
  const bool inside = (clip & DiscClip::Square) == DiscClip::Square;
  // A small disc touches one or two cache lines in each of its rows: ask for all of them
  // up front so the misses overlap instead of stalling one edge pixel after another.
  if (inside && n <= 16) {
    for (int32_t y = top; y <= bottom; ++y) {
      __builtin_prefetch(RowTable[y] + left, 1);
      __builtin_prefetch(RowTable[y] + right, 1);
    }
  }
  if (inside)
    DiscPlotters.DiscRing(a, b, left, right, top, bottom, colour, ring);
  else
    DiscPlotters.DiscRingClipped(a, b, left, right, top, bottom, colour, ring, clip);

  if (r < 1.5f) {
    const int32_t m = CornerCoverage(q);
    if (m == 0) return;
    if (inside)
      DiscPlotters.DiscCorners(left, right, top, bottom, colour, m);
    else
      DiscPlotters.DiscCornersClipped(left, right, top, bottom, colour, m, clip);
    return;
  }

  const auto step = inside ? DiscPlotters.DiscStep : DiscPlotters.DiscStepClipped;
  int32_t prev = n;
  for (int32_t i = 1; i < prev; ++i) {
    const float h = std::sqrt(q - float(int64_t(i) * i)) + 0.5f;
    const int32_t o = int32_t(h);
    const int32_t c = int32_t((double(h) - double(o)) * 255.0);
    step(a - o, a + o, a - i, a + i, b - o, b + o, b - i, b + i, colour, c, o != prev ? 1 : 0);
    prev = o;
  }
}
