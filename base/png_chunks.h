// A PNG file's chunk list, walked before a decoder sees it: what bounds what the decoder can
// be made to allocate by what the file really holds. Both PNG readers (the converter's and
// the image library's) take the same file as damaged, so both walk it here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// No chunk but the image data may be larger; libpng allocates a buffer of a chunk's claimed
// length before it reads the chunk, so the claim is checked first.
inline constexpr uint32_t MaxPngChunkBytes = 64u << 20;

inline constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool StartsWithPngSignature(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, PngSignature, 8) == 0;
}

// Every chunk, up to IEND, lies wholly inside the file, and every chunk but IDAT within
// MaxPngChunkBytes. A file that claims more than it holds, or ends before IEND, is damaged.
inline bool PngChunkLengthsHold(const uint8_t* data, size_t size) {
  if (size < 8) return false;
  const auto bigEndian = [](const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  size_t at = 8;  // after the signature
  while (size - at >= 12) {
    const uint32_t length = bigEndian(data + at);
    const bool imageData = std::memcmp(data + at + 4, "IDAT", 4) == 0;
    if (length > size - at - 12 || (!imageData && length > MaxPngChunkBytes)) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return false;
}
