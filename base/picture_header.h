// What a picture file's first bytes say, read from its header alone: which format it is (its
// signature) and the size it declares, which lets a caller refuse a picture that is too
// large before any of it is decoded. Every reader of these headers (the size check ahead of
// decoding, the image library's choice of decoder and its BMP reader, a guess of the memory
// a picture will take) reads them here.
#pragma once
#include <cstddef>
#include <cstdint>

// The formats a signature names. Big TIFF is told apart from classic TIFF: a decoder may
// take one and not the other.
enum class PictureFormat : uint8_t { None, Png, Gif, Bmp, Jpeg, Tiff, BigTiff };

// The format data starts with; None when it is none of these.
PictureFormat PictureFormatOf(const uint8_t* data, size_t size);

// What PeekPictureSize reads.
struct PictureHeader {
  PictureFormat format = PictureFormat::None;
  int64_t width = 0;
  int64_t height = 0;
  // A PNG's bit depth and colour type (its IHDR's), -1 when the bytes end before them.
  int32_t pngBitDepth = -1;
  int32_t pngColourType = -1;
};

// Reads the format, and width and height from the first bytes of a PNG, GIF (its screen),
// BMP, JPEG (its frame header) or TIFF (its first image) file. False when the format is not
// one of these or the bytes end before the size (header->format then still names a format
// it knows); the decoder then decides what the file is.
bool PeekPictureSize(const uint8_t* data, size_t size, PictureHeader* header);

// The sides in a device-independent bitmap's header (a BMP file's after its 14-byte file
// header, or a packed DIB as a resource holds it): the 12-byte core header stores them as
// 16-bit numbers, every later header as signed 32-bit ones, a negative height for rows
// stored top-down. headerBytes is the header's size as it states it; which sizes a reader
// takes is its own rule. False when size is under 12 bytes.
struct DibSides {
  uint32_t headerBytes = 0;
  int64_t width = 0;
  int64_t height = 0;  // as stored: negative for top-down rows
};
bool ReadDibSides(const uint8_t* dib, size_t size, DibSides* sides);
