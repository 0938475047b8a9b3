// Fuzz target: the load path from a file's bytes to the decoded picture the converter
// tiles, with a size rule: a picture comes back within the rule and whole, or not at all
// with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/picture_size.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"

namespace {

// Small enough that a run is quick, large enough that real files pass.
bool Rule(int64_t width, int64_t height) {
  return PictureSizeAllowed(width, height) && width * height <= 4096 * 4096;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (AcquireGdiplus(), true);
  (void)started;
  std::vector<uint8_t> bytes(data, data + size);
  DecodedPicture picture;
  PictureFailure failure;
  if (DecodePictureBytes(&bytes, Rule, &picture, &failure)) {
    if (!picture.Pixels || !Rule(picture.Width, picture.Height) || picture.Stride < picture.Width)
      std::abort();
    // Every row is there to be read (the sanitizer tells a short block).
    volatile Pixel last = 0;
    for (int32_t y = 0; y < picture.Height; ++y)
      last = picture.Pixels[ptrdiff_t(y) * picture.Stride + picture.Width - 1];
    (void)last;
  } else if (picture.Pixels || !failure || PictureFailureText(failure).empty()) {
    std::abort();
  }
  return 0;
}
