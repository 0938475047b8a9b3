// The converter as the Linux build runs it, plus one step for the Windows comparison: once
// the run is over (after the key), the final frame buffer is written as a binary PPM to the
// file named by PLENWICK_FRAME_FILE. A screenshot of the Windows build's window must show
// exactly these pixels. The frame buffer's alpha bytes never reach a screen, so the file
// holds red, green and blue only, rows from the top.
#include <cstdio>
#include <cstdlib>

#include "app/conversion.h"
#include "host/process.h"
#include "render/viewport.h"

namespace {

void WriteFrame(const char* path) {
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  if (!FrameBufferPixels || FrameBufferPixelCount != width * height) {
    std::fprintf(stderr, "frame keeper: no frame buffer to write\n");
    return;
  }
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "frame keeper: cannot write %s\n", path);
    return;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", int(width), int(height));
  for (int32_t y = 0; y < height; ++y) {
    // The frame buffer is stored bottom-up.
    const Pixel* row = FrameBufferPixels + size_t(height - 1 - y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(row[x] >> 16),
                                    static_cast<unsigned char>(row[x] >> 8),
                                    static_cast<unsigned char>(row[x])};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
}

void ConvertAndKeepFrame() {
  ConversionMain();
  if (const char* path = std::getenv("PLENWICK_FRAME_FILE")) WriteFrame(path);
}

struct Configuration {
  Configuration() {
    ConfigureConverter();
    ProcessFunction = ConvertAndKeepFrame;
  }
} configuration;

}  // namespace
