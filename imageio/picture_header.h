// The size a picture file declares, read from its header alone: what lets a caller refuse a
// picture that is too large before any of it is decoded.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads width and height from the first bytes of a PNG, GIF (its screen), BMP, JPEG (its
// frame header) or TIFF (its first image) file. False when the format is not one of these
// or the bytes end before the size; the decoder then decides what the file is.
bool PeekPictureSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height);
