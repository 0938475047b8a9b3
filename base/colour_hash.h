// The slot of a colour in the open-addressed tables that find a picture's palette (the PNG
// writer's palette images, the GIF writer's exact palettes): at most 256 colours in 1024
// slots, so a table is never more than a quarter full and probes stay short.
#pragma once
#include <cstdint>

inline constexpr uint32_t ColourSlots = 1024;

// Multiplicative hashing: the product's top 10 bits mix every bit of the colour, so runs of
// near colours (a gradient's steps) land far apart.
constexpr uint32_t ColourSlot(uint32_t colour) { return (colour * 2654435761u) >> 22; }

// The slot to try after slot (linear probing, wrapping at the end of the table).
constexpr uint32_t NextColourSlot(uint32_t slot) { return (slot + 1) & (ColourSlots - 1); }
