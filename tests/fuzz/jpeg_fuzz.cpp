// Fuzz target: the JPEG decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdip::Decoded picture;
  if (gdip::DecodeJpeg(data, size, &picture)) gdip::FreeDecoded(&picture);
  return 0;
}
