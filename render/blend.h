// Blending one pixel with another, linear blends with an 8-bit factor, and colour noise.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// The blend rule of mode (0, negative and above 9 act as Copy) applied to each of the four
// bytes of destination d and source s, the alpha byte included; Alpha weights by s's alpha.
// The reference every fill, blit and span routine must agree with.
Pixel BlendPixel(BlendMode mode, Pixel d, Pixel s);

// Per byte (a * 256 + (b - a) * t) >> 8, all four bytes: t = 0 gives a, t = 255 gives
// (a + 255 * b) >> 8. t is meant to be 0..255; values outside are clamped to that range so
// a byte can never spill into its neighbour.
Pixel LerpColour(Pixel a, Pixel b, int32_t t);
// *p = LerpColour(*p, c, t).
void LerpPixel(Pixel* p, Pixel c, int32_t t);

// Noise from a per-thread rand()-style generator (x = x * 214013 + 2531011, r = (x >> 16)
// & 0x7FFF; each thread starts at 1). Amplitude 0 returns c unchanged, alpha included;
// otherwise each of B, G, R gets an offset in -n..n (ColourNoise: one draw per channel, blue
// first; BrightnessNoise: one draw for all three), clamped to 0..255, and alpha is 0xFF.
Pixel ColourNoise(Pixel c, int32_t amplitude);
Pixel BrightnessNoise(Pixel c, int32_t amplitude);

// The calling thread's generator state; tests set it to replay a sequence.
uint32_t NoiseState();
void SetNoiseState(uint32_t state);
