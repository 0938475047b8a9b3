// Horizontal spans: one colour combined with count consecutive pixels of one row. A span
// neither clips nor grows the dirty rectangle; callers pass RowTable[y] + x and a count
// already clipped to the row. Exactly the count pixels from first are read and written.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// Mode 0, negative and above 9 act as Copy.
void DrawSpan(Pixel* first, Pixel colour, uint32_t count, BlendMode mode);

// The per-mode routines DrawSpan selects; callers that know their mode call them directly.
// SpanAlpha weights every byte, alpha included, by the colour's own alpha byte.
void SpanCopy(Pixel* first, Pixel colour, uint32_t count);
void SpanAlpha(Pixel* first, Pixel colour, uint32_t count);
void SpanAdd(Pixel* first, Pixel colour, uint32_t count);
void SpanSub(Pixel* first, Pixel colour, uint32_t count);
void SpanMul(Pixel* first, Pixel colour, uint32_t count);
void SpanHalf(Pixel* first, Pixel colour, uint32_t count);
void SpanThreeQuarters(Pixel* first, Pixel colour, uint32_t count);
void SpanQuarter(Pixel* first, Pixel colour, uint32_t count);
void SpanLighten(Pixel* first, Pixel colour, uint32_t count);
