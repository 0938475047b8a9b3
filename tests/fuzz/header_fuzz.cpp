// Fuzz target: the size read from a picture's header against the decoder. Whatever the
// decoder the bytes go to decodes, the header read must have told that size before, so
// the size rule applied ahead of decoding holds for every picture that can be decoded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compat/gdiplus/picture.h"
#include "base/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PictureHeader header;
  const bool read = PeekPictureSize(data, size, &header);
  const int64_t width = header.width, height = header.height;
  const gdip::DecodeFunction decode = gdip::DecoderFor(data, size);
  if (!decode) return 0;
  gdip::Decoded picture;
  if (!decode(data, size, &picture)) return 0;
  const bool agree = read && width == int64_t(picture.width) && height == int64_t(picture.height);
  if (!agree) {
    std::fprintf(stderr, "header %s %lld x %lld, decoded %u x %u\n", read ? "read" : "unread",
                 static_cast<long long>(width), static_cast<long long>(height), picture.width,
                 picture.height);
    std::abort();
  }
  gdip::FreeDecoded(&picture);
  return 0;
}
