// Fuzz target: the PNG decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdip::Decoded picture;
  if (gdip::DecodePng(data, size, &picture)) gdip::FreeDecoded(&picture);
  return 0;
}
