// Fuzz target: the TIFF decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdip::Decoded picture;
  if (gdip::DecodeTiff(data, size, &picture)) gdip::FreeDecoded(&picture);
  return 0;
}
