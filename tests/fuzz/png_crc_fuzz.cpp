// Fuzz target: the PNG decoder past its checksums. Each chunk's CRC is mended before
// decoding, so damage reaches the chunk contents instead of stopping at the first check.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte CRC over type and data.
  for (size_t at = 8; size - at >= 12 && at <= size;) {
    const uint64_t length = uint64_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                            uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length > size - at - 12) break;
    const uLong crc = crc32(0, bytes.data() + at + 4, uInt(length + 4));
    uint8_t* out = bytes.data() + at + 8 + length;
    out[0] = uint8_t(crc >> 24);
    out[1] = uint8_t(crc >> 16);
    out[2] = uint8_t(crc >> 8);
    out[3] = uint8_t(crc);
    at += 12 + size_t(length);
  }
  gdip::Decoded picture;
  if (gdip::DecodePng(bytes.data(), bytes.size(), &picture)) gdip::FreeDecoded(&picture);
  return 0;
}
