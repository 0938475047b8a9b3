// Sprites drawn as a grid of round dots, one anti-aliased disc per source pixel.
//
// Threads: called on the process thread only; the three settings are plain process-wide
// values that the application sets before drawing.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// A slant of this value staggers the rows instead: every odd row moves right by half a
// pitch.
inline constexpr int32_t StaggeredRows = 347;

extern Pixel DotTint;          // multiplied into every dot colour; 0xFFFFFFFF: none
extern int32_t DotJitter;      // noise amplitude of the dot colours; 0: no noise
extern int32_t DotJitterKind;  // with noise: non-zero one brightness offset, 0 one per channel

// Draws width x height source pixels (top row first, no padding) as discs of diameter
// scale on a grid of pitch scale + gap, the top-left dot's bounding square at (left, top)
// of the viewport. Rows shift right by slant pixels each going up (the bottom row starts
// at the left), or are staggered when slant is StaggeredRows. Draws only through DrawDisc,
// so it clips as the discs do and never grows the dirty rectangle.
//
// The colour rule is chosen once per call: with DotJitter, each pixel times a noisy copy
// of DotTint (one noise call per pixel, in row-major order); without it, each pixel times
// DotTint, or the pixel itself when DotTint's colour bytes are all 0xFF. "Times" is
// (pixel * tint) >> 8 on every byte, alpha included.
void DrawDotMatrix(int32_t left, int32_t top, BlendMode mode, int32_t width, int32_t height,
                   const Pixel* pixels, int32_t scale, int32_t gap, int32_t slant);
