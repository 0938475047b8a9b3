// Linux-side checks of the Windows build's run under Wine:
//   wine_check capture <window title> <out.ppm> [timeout ms]
//       writes the first window of the X display with that exact title as a binary PPM
//       (red, green, blue, rows from the top); waits for the window up to the timeout.
//   wine_check same-pixels <a.png> <b.png>
//       decodes both pictures to 8-bit RGBA and compares size and every pixel; prints the
//       first difference. Exit code 0 when equal, 1 when not, 2 on errors.
//   wine_check complete-png <file.png>
//       exit code 0 when the file decodes whole, 1 when it does not.
//   wine_check noise <out.png> <width> <height> <seed>
//       writes an opaque picture of random pixels (which hardly compresses).
//   wine_check picture <out.png> <width> <height> <seed> <alpha|few>
//       writes a smooth picture whose transparency varies pixel by pixel (alpha), or an
//       opaque one of a dozen colours in blocks (few, which the tiles write as a palette).
//   wine_check chunks <out.png> <width> <height> <profile|gamma>
//       writes a picture that carries what a tile keeps: a monitor's ICC profile, 300 dpi,
//       text (tEXt, zTXt, a non-ASCII iTXt) beside a time stamp and a bKGD (profile), or a
//       palette picture with gAMA 0.5, cHRM, sBIT and text after its image data (gamma).
//   wine_check close <window title> [timeout ms]
//       asks the first window of the X display with that title to close, as a desktop's
//       close button does (WM_DELETE_WINDOW).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/png_chunk_files.h"

namespace {

Window FindByTitle(Display* display, Window parent, const std::string& title) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(name);
    }
    if (!found) found = FindByTitle(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// The first viewable window titled title, waited for up to timeoutMs; 0 (said on standard
// error, for the command what) when none came.
Window WaitForWindow(Display* display, const char* title, int timeoutMs, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Window window = FindByTitle(display, DefaultRootWindow(display), title)) return window;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%s: no window titled \"%s\"\n", what, title);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int Capture(const char* title, const char* out, int timeoutMs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "capture: no X display\n");
    return 2;
  }
  const Window window = WaitForWindow(display, title, timeoutMs, "capture");
  if (!window) {
    XCloseDisplay(display);
    return 1;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "capture: XGetImage failed\n");
    XCloseDisplay(display);
    return 2;
  }
  std::FILE* file = std::fopen(out, "wb");
  if (!file) {
    std::fprintf(stderr, "capture: cannot write %s\n", out);
    return 2;
  }
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long value = XGetPixel(image, x, y);
      unsigned char rgb[3];
      for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<unsigned char>((value & masks[c]) >> ShiftOf(masks[c]));
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}

bool Decode(const char* path, png_image* image, std::vector<unsigned char>* pixels) {
  std::memset(image, 0, sizeof(*image));
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(image, path)) {
    std::fprintf(stderr, "same-pixels: %s: %s\n", path, image->message);
    return false;
  }
  image->format = PNG_FORMAT_RGBA;
  pixels->resize(PNG_IMAGE_SIZE(*image));
  if (!png_image_finish_read(image, nullptr, pixels->data(), 0, nullptr)) {
    std::fprintf(stderr, "same-pixels: %s: %s\n", path, image->message);
    return false;
  }
  return true;
}

int SamePixels(const char* a, const char* b) {
  png_image ia, ib;
  std::vector<unsigned char> pa, pb;
  if (!Decode(a, &ia, &pa) || !Decode(b, &ib, &pb)) return 2;
  if (ia.width != ib.width || ia.height != ib.height) {
    std::printf("size differs: %ux%u and %ux%u\n", ia.width, ia.height, ib.width, ib.height);
    return 1;
  }
  for (size_t i = 0; i < pa.size(); i += 4) {
    if (std::memcmp(&pa[i], &pb[i], 4) != 0) {
      const size_t p = i / 4;
      std::printf("pixel (%zu, %zu) differs: %02x%02x%02x%02x and %02x%02x%02x%02x (RGBA)\n",
                  p % ia.width, p / ia.width, pa[i], pa[i + 1], pa[i + 2], pa[i + 3], pb[i],
                  pb[i + 1], pb[i + 2], pb[i + 3]);
      return 1;
    }
  }
  return 0;
}

int CompletePng(const char* path) {
  png_image image;
  std::vector<unsigned char> pixels;
  return Decode(path, &image, &pixels) ? 0 : 1;
}

int Noise(const char* path, int width, int height, unsigned seed) {
  if (width <= 0 || height <= 0) return 2;
  std::mt19937 random(seed);
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
  for (unsigned char& byte : rgb) byte = static_cast<unsigned char>(random());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = unsigned(width);
  image.height = unsigned(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "noise: %s: %s\n", path, image.message);
    return 2;
  }
  return 0;
}

int Picture(const char* path, int width, int height, unsigned seed, const char* kind) {
  const bool alpha = std::strcmp(kind, "alpha") == 0;
  if (width <= 0 || height <= 0 || (!alpha && std::strcmp(kind, "few") != 0)) return 2;
  std::mt19937 random(seed);
  unsigned char table[12][3];
  for (auto& colour : table)
    for (unsigned char& c : colour) c = static_cast<unsigned char>(random());
  const int channels = alpha ? 4 : 3;
  std::vector<unsigned char> bytes(size_t(width) * size_t(height) * size_t(channels));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
      if (alpha) {
        p[0] = static_cast<unsigned char>(x * 255 / width);
        p[1] = static_cast<unsigned char>(y * 255 / height);
        p[2] = static_cast<unsigned char>(random() % 64 + 96);
        // Opaque, clear and every level between.
        p[3] = static_cast<unsigned char>(x % 7 == 0 ? 255 : y % 5 == 0 ? 0 : (x + y) & 255);
      } else {
        const unsigned char* c = table[(x / 9 + y / 5 + (random() % 16 == 0 ? 1 : 0)) % 12];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = unsigned(width);
  image.height = unsigned(height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "picture: %s: %s\n", path, image.message);
    return 2;
  }
  return 0;
}

int Close(const char* title, int timeoutMs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "close: no X display\n");
    return 2;
  }
  const Window window = WaitForWindow(display, title, timeoutMs, "close");
  if (!window) {
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

int Chunks(const char* path, int width, int height, const std::string& kind) {
  using namespace chunkfiles;
  PngPlan plan;
  plan.width = width;
  plan.height = height;
  const std::string author = iTXt("Author", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", kind == "gamma");
  if (kind == "profile") {
    plan.before = {iCCP("Wide Monitor", IccProfile("RGB ", 1.8)),
                   pHYs(11811, 11811, 1),
                   Chunk("tIME", Be16(2026) + "\x01\x02\x03\x04\x05"),
                   Chunk("bKGD", Be16(1) + Be16(2) + Be16(3)),
                   tEXt("Copyright", "(c) 2026 Studio Lhota"),
                   zTXt("Description", "A lake at dawn, mist on the water."),
                   author};
  } else if (kind == "gamma") {
    plan.colourType = 3;
    plan.before = {gAMA(50000), cHRM({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}),
                   Chunk("sBIT", "\x05\x06\x05")};
    plan.after = {tEXt("Copyright", "(c) 2026 Studio Lhota"), author};
  } else {
    return 2;
  }
  std::ofstream out(path, std::ios::binary);
  out << PngFile(plan);
  return out.good() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "capture") == 0)
    return Capture(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 10000);
  if (argc == 4 && std::strcmp(argv[1], "same-pixels") == 0) return SamePixels(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "complete-png") == 0) return CompletePng(argv[2]);
  if (argc == 7 && std::strcmp(argv[1], "picture") == 0)
    return Picture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), unsigned(std::atoi(argv[5])),
                   argv[6]);
  if (argc == 6 && std::strcmp(argv[1], "noise") == 0)
    return Noise(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), unsigned(std::atol(argv[5])));
  if (argc == 6 && std::strcmp(argv[1], "chunks") == 0)
    return Chunks(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (argc >= 3 && std::strcmp(argv[1], "close") == 0)
    return Close(argv[2], argc >= 4 ? std::atoi(argv[3]) : 10000);
  std::fprintf(stderr,
               "usage: wine_check capture <window title> <out.ppm> [timeout ms]\n"
               "       wine_check same-pixels <a.png> <b.png>\n"
               "       wine_check complete-png <file.png>\n"
               "       wine_check noise <out.png> <width> <height> <seed>\n"
               "       wine_check picture <out.png> <width> <height> <seed> <alpha|few>\n"
               "       wine_check chunks <out.png> <width> <height> <profile|gamma>\n"
               "       wine_check close <window title> [timeout ms]\n");
  return 2;
}
