// Icons (icon.cpp): an icon made from the bytes of an .ico file (the largest 32-bit
// picture in it), and the pixels of an icon handle (0xAARRGGBB, top row first).
#pragma once
#include <cstddef>
#include <cstdint>
#include "windows.h"

namespace compat {

HICON IconFromIcoData(const uint8_t* data, size_t size);
bool IconPixels(HICON icon, int* width, int* height, const uint32_t** pixels);

}  // namespace compat
