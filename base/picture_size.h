// The largest picture the framework decodes, holds or writes, on every system: each side 1
// to 65535 pixels and at most 2^28 pixels in all (a gigabyte of 32-bit pixels), so that
// 4 * width * height always fits 32 bits. The decoders and bitmap constructors refuse a
// larger picture before they allocate its rows, the savers before they encode anything;
// whoever makes a picture to save checks this first.
#pragma once
#include <cstdint>

inline constexpr int64_t MaxPictureSide = 65535;
inline constexpr int64_t MaxPicturePixels = int64_t(1) << 28;

constexpr bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= MaxPictureSide && height <= MaxPictureSide &&
         width * height <= MaxPicturePixels;
}
