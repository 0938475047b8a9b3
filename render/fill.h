// Rectangle fill of the current viewport with one colour in one blend mode.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// left, top, right, bottom: inclusive viewport coordinates. The rectangle is clipped to
// 0..MaxX and 0..MaxY; reversed corners are not swapped, so they draw nothing. Mode 0,
// negative and above 9 act as Copy.
void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel colour,
              BlendMode mode);
