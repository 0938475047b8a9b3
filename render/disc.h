// Filled discs with a soft, anti-aliased edge.
//
// A disc is built by eight-fold symmetry: every step of a loop over one eighth of the
// circle costs one single-precision square root and yields eight edge pixels plus the
// inner spans of up to four rows. Edge pixels are combined with the colour at a coverage
// of 0..255 (never through the span rule, even at 255); the inside is filled with the
// packed span routines. Every pixel of a disc is written exactly once.
//
// The float arithmetic below is part of the result (single precision where the values
// are float, double where they are widened), so the same disc gives the same pixels on
// every build that keeps float code on SSE (no x87, no fused multiply-add).
//
// Threads: discs are drawn on the process thread only; DiscPlotters and DiscMode are
// plain process-wide state, like the viewport they draw into.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// Largest radius a disc may have: beyond it the squared loop offsets leave 32 bits.
inline constexpr float MaxDiscRadius = 65535.0f;

// The seven plotters of one family. A family fixes how an edge pixel is combined with the
// colour and which span routine fills the inside; the roles are the same in every family.
// Coordinates are viewport-relative; the unclipped roles assume every pixel they are given
// lies inside the viewport, the clipped ones test each pixel and row.
struct DiscPlotterSet {
  // Combines pixel (x, y) with the colour at the coverage.
  void (*DiscDot)(int32_t x, int32_t y, Pixel colour, int32_t coverage);
  // Edge pixels (left, b), (right, b), (a, top), (a, bottom), then the span of row b
  // between left and right (both excluded).
  void (*DiscRing)(int32_t a, int32_t b, int32_t left, int32_t right, int32_t top, int32_t bottom,
                   Pixel colour, int32_t coverage);
  // Edge pixels at the four corners of the rectangle.
  void (*DiscCorners)(int32_t left, int32_t right, int32_t top, int32_t bottom, Pixel colour,
                      int32_t coverage);
  // One step of the edge loop, for outer offset o and inner offset i:
  // (a - o, a + o, a - i, a + i, b - o, b + o, b - i, b + i, colour, coverage, changed).
  void (*DiscStep)(int32_t leftO, int32_t rightO, int32_t leftI, int32_t rightI, int32_t topO,
                   int32_t bottomO, int32_t topI, int32_t bottomI, Pixel colour, int32_t coverage,
                   int32_t rowsChanged);
  void (*DiscRingClipped)(int32_t a, int32_t b, int32_t left, int32_t right, int32_t top,
                          int32_t bottom, Pixel colour, int32_t coverage, int32_t clipFlags);
  void (*DiscCornersClipped)(int32_t left, int32_t right, int32_t top, int32_t bottom, Pixel colour,
                             int32_t coverage, int32_t clipFlags);
  void (*DiscStepClipped)(int32_t leftO, int32_t rightO, int32_t leftI, int32_t rightI,
                          int32_t topO, int32_t bottomO, int32_t topI, int32_t bottomI,
                          Pixel colour, int32_t coverage, int32_t rowsChanged);
};

// The plotters of the family last chosen, and the mode value they were chosen for
// (-1 before the first disc).
extern DiscPlotterSet DiscPlotters;
extern int32_t DiscMode;

// Bits of the clip flags of a disc with centre (a, b) and integer radius n; a bit is set
// when that coordinate lies inside the viewport.
namespace DiscClip {
inline constexpr int32_t Left = 0x01;     // column a - n
inline constexpr int32_t Right = 0x02;    // column a + n
inline constexpr int32_t Top = 0x04;      // row b - n
inline constexpr int32_t Bottom = 0x08;   // row b + n
inline constexpr int32_t CentreX = 0x10;  // column a
inline constexpr int32_t CentreY = 0x20;  // row b
inline constexpr int32_t Square = Left | Right | Top | Bottom;
}  // namespace DiscClip

// Chooses the family for mode (Alpha, Add, Sub, Mul; every other value draws as Copy)
// unless mode equals DiscMode. Any change of the mode value re-chooses, even between two
// values of the same family.
void SelectDiscPlotters(BlendMode mode);

// Coverage 0..255 of the four diagonal neighbours of a disc of radius below 1.5, from the
// squared radius q.
int32_t CornerCoverage(float q);

// Draws a disc centred on pixel (a, b) of the viewport. Clipped to the viewport; never
// grows the dirty rectangle. A radius of 0.501 or less draws the centre pixel alone at
// coverage radius * 510. A negative or NaN radius draws nothing, and a radius above
// MaxDiscRadius draws as MaxDiscRadius.
void DrawDisc(int32_t a, int32_t b, float radius, Pixel colour, BlendMode mode);
