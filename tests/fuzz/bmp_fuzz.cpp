// Fuzz target: the BMP decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "compat/gdiplus/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gdip::Decoded picture;
  if (gdip::DecodeBmp(data, size, &picture)) gdip::FreeDecoded(&picture);
  // The same bytes past a file header are a packed DIB, as BITMAP resources hold them.
  if (size > 14 && gdip::DecodePackedDib(data + 14, size - 14, &picture))
    gdip::FreeDecoded(&picture);
  return 0;
}
