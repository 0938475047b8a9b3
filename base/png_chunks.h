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

inline uint32_t PngBigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunk list after the signature, calling visit(chunk, length) for each chunk up
// to and with IEND, where chunk is its first byte (the length field) and length its data's
// size, and returns true when every chunk, up to IEND, lies wholly inside the file and
// every chunk but IDAT within MaxPngChunkBytes. A file that claims more than it holds, or
// ends before IEND, is damaged: false, after the chunks before the faulty one were visited.
template <typename Visit>
inline bool WalkPngChunks(const uint8_t* data, size_t size, Visit&& visit) {
  if (size < 8) return false;
  size_t at = 8;  // after the signature
  while (size - at >= 12) {
    const uint32_t length = PngBigEndian(data + at);
    const bool imageData = std::memcmp(data + at + 4, "IDAT", 4) == 0;
    if (length > size - at - 12 || (!imageData && length > MaxPngChunkBytes)) return false;
    visit(data + at, length);
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return false;
}

inline bool PngChunkLengthsHold(const uint8_t* data, size_t size) {
  return WalkPngChunks(data, size, [](const uint8_t*, uint32_t) {});
}

// PNG's (and zlib's) CRC-32 table of the reflected polynomial, made by the compiler.
struct PngCrcTable {
  uint32_t entry[256];
  constexpr PngCrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      entry[n] = c;
    }
  }
};
inline constexpr PngCrcTable PngCrc{};

// Whether the CRC-32 stored after a chunk's data is the one of its type and data; chunk is
// the chunk's first byte, length its data's size (a chunk WalkPngChunks found whole).
inline bool PngChunkCrcHolds(const uint8_t* chunk, uint32_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  const uint8_t* p = chunk + 4;
  for (size_t i = 0; i < size_t(length) + 4; ++i)
    crc = PngCrc.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return (crc ^ 0xFFFFFFFFu) == PngBigEndian(chunk + 8 + length);
}
