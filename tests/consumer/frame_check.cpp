// Checks a saved frame: the PNG's size and the colours of the pixels named.
//   frame_check <picture.png> <width> <height> [<x>,<y>=<RRGGBB>]...
// Exit code 0 when everything matches; 1 with a line for each difference; 2 for a picture
// that cannot be read or arguments that cannot be understood.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: frame_check <picture.png> <width> <height> [<x>,<y>=<RRGGBB>]...\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "frame_check: %s: %s\n", argv[1], image.message);
    return 2;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "frame_check: %s: %s\n", argv[1], image.message);
    return 2;
  }
  int status = 0;
  const long width = std::atol(argv[2]), height = std::atol(argv[3]);
  if (long(image.width) != width || long(image.height) != height) {
    std::printf("size %u x %u, expected %ld x %ld\n", image.width, image.height, width, height);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    int x = 0, y = 0;
    unsigned colour = 0;
    if (std::sscanf(argv[i], "%d,%d=%x", &x, &y, &colour) != 3 || x < 0 || y < 0 || x >= width ||
        y >= height) {
      std::fprintf(stderr, "frame_check: cannot read \"%s\"\n", argv[i]);
      return 2;
    }
    const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    const unsigned found = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
    if (found != colour) {
      std::printf("pixel %d,%d is %06X, expected %06X\n", x, y, found, colour);
      status = 1;
    }
  }
  return status;
}
