// Blit of a top-down pixel block into the current viewport, clipped, in one blend mode.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// Draws the (right - left + 1) x (bottom - top + 1) block whose top-left pixel is source at
// the inclusive viewport rectangle (left, top, right, bottom). Source rows are rowLength
// pixels apart; -1 stands for the rectangle's width. Clipping moves the source start to the
// first visible pixel and shrinks the loops; reversed corners draw nothing, as does a null
// source. Mode 0, negative and above 9 act as Copy; Alpha weights each source pixel by its
// own alpha byte.
void BlitPixels(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pixel* source,
                BlendMode mode, int32_t rowLength);
