#include "pngwrite/stitch.h"

#include <cstring>

namespace pngwrite {

size_t EndWithoutFinal(uint8_t* data, size_t size, size_t lastBlock, size_t end) {
  if ((end + 7) / 8 != size) return 0;
  uint8_t finalBit = uint8_t(1u << (lastBlock % 8));
  if (!(data[lastBlock / 8] & finalBit)) return 0;
  data[lastBlock / 8] &= uint8_t(~finalBit);
  // The stored block's header is three zero bits; it and the padding after it are zeros.
  size_t used = (end + 7) / 8;
  if (end % 8) data[end / 8] &= uint8_t((1u << (end % 8)) - 1);
  size_t aligned = (end + 3 + 7) / 8;
  for (size_t i = used; i < aligned; ++i) data[i] = 0;
  static const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};  // length 0, its complement
  std::memcpy(data + aligned, emptyStored, 4);
  return aligned + 4;
}

uint32_t Adler32Combine(uint32_t first, uint32_t second, uint64_t secondBytes) {
  // A is 1 plus the sum of the bytes, B the sum of A after each byte, both modulo 65521.
  // Behind first's n1 bytes, each of second's A values grows by first's A - 1, so
  //   A = A1 + A2 - 1,   B = B1 + B2 + n2 * (A1 - 1).
  constexpr uint64_t Mod = 65521;
  const uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
  const uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
  const uint64_t n2 = secondBytes % Mod;
  const uint64_t a = (a1 + a2 + Mod - 1) % Mod;
  const uint64_t b = (b1 + b2 + n2 * ((a1 + Mod - 1) % Mod)) % Mod;
  return uint32_t(b << 16 | a);
}

void ZlibHeader(int level, uint8_t out[2]) {
  const int hint = level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3;
  unsigned header = 0x7800u | unsigned(hint << 6);
  header |= 31 - header % 31;
  out[0] = uint8_t(header >> 8);
  out[1] = uint8_t(header);
}

}  // namespace pngwrite
