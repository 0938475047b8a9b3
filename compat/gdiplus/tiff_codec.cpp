// TIFF through libtiff, opened over memory with TIFFClientOpenExt so that each handle has
// its own error handlers (no global state, no messages on stderr) and a cap on any single
// allocation the library makes for a hostile file. Reading goes through libtiff's RGBA
// interface, which premultiplies alpha; we undo that. Writing is 8-bit RGB or RGBA, LZW
// with horizontal differencing.
#include <tiffio.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "compat/gdiplus/picture.h"

namespace gdip {

namespace {

// 256 MiB, as 256 shifted by 20 bits; OpenTiff hands it to libtiff as the limit for one
// allocation, not for their sum.
constexpr tmsize_t LargestLibraryAllocation = tmsize_t(256) << 20;

// The client handle behind the callbacks below. DecodeTiff sets data and size, EncodeTiff sets
// out, and the unused pointer stays null so that the callback for the other direction returns 0.
// It lives on the caller's stack and must outlast the TIFF handle.
struct TiffMemory {
  const uint8_t* data;  // reading
  ByteBuffer* out;      // writing
  // Length of the input; when writing, the length is out->size instead.
  size_t size;
  size_t position;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
  TiffMemory* m = static_cast<TiffMemory*>(handle);
  if (!m->data || count < 0) return 0;
  // A seek may have gone past the end, so the remainder is clamped to zero; libtiff learns of the
  // end from a short count.
  size_t left = m->position < m->size ? m->size - m->position : 0;
  size_t n = size_t(count) < left ? size_t(count) : left;
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t count) {
  TiffMemory* m = static_cast<TiffMemory*>(handle);
  if (!m->out || count < 0) return 0;
  size_t end = m->position + size_t(count);
  if (end > m->out->size) {
    if (!m->out->Reserve(end)) return 0;
    // libtiff may seek beyond the end before it writes; the gap is zeroed so that no uninitialised
    // bytes reach the output. A write inside the existing bytes, such as patching an offset, skips
    // this block and keeps the size.
    std::memset(m->out->data + m->out->size, 0, end - m->out->size);
    m->out->size = end;
  }
  std::memcpy(m->out->data + m->position, buffer, size_t(count));
  m->position = end;
  return count;
}

toff_t TiffSize(thandle_t handle) {
  TiffMemory* m = static_cast<TiffMemory*>(handle);
  return m->out ? m->out->size : m->size;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  TiffMemory* m = static_cast<TiffMemory*>(handle);
  uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? TiffSize(handle) : 0;
  // The offset is unsigned, so a backward move arrives as a wrapped value and the sum wraps back:
  // position 100 with an offset of -10 gives 90. A move to before the start wraps to a huge number
  // and fails the 4 GiB test below, leaving position alone.
  uint64_t target = base + offset;
  if (target > (uint64_t(1) << 32)) return toff_t(-1);
  m->position = size_t(target);
  return target;
}

// Nothing to release: the buffers belong to the callers of DecodeTiff and EncodeTiff.
int TiffClose(thandle_t) { return 0; }
// Zero means that no mapping is available, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// A nonzero result tells libtiff the message is handled, which keeps it from the global handlers.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiff(TiffMemory* memory, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, LargestLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
  TIFF* tiff = TIFFClientOpenExt("memory", mode, memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                 TiffSize, TiffMap, TiffUnmap, options);
  // libtiff copies the options while opening, so they can be freed whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// The common layout, 8-bit RGB or RGB with unassociated alpha in strips, read row by row
// so alpha comes through exactly; the RGBA interface would premultiply it and lose the
// colour of faint pixels.
bool ReadPlainRgb(TIFF* tiff, Decoded* picture) {
  uint16_t bits = 0, channels = 0, photometric = 0, planar = 0, orientation = 0;
  // The defaulted getter fills in the standard's value when a tag is absent, so a file that omits,
  // say, the orientation can still qualify.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  // Photometric has no default, so a file without it is left to the RGBA interface.
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return false;
  if (bits != 8 || photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG ||
      orientation != ORIENTATION_TOPLEFT || TIFFIsTiled(tiff) || (channels != 3 && channels != 4))
    return false;
  // The fourth channel counts as alpha only when it is the single extra sample and marked
  // unassociated; premultiplied or unspecified samples take the other path.
  if (channels == 4) {
    uint16_t count = 0;
    uint16_t* types = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) != 1 || count != 1 ||
        types[0] != EXTRASAMPLE_UNASSALPHA)
      return false;
  }
  // The row buffer is sized from the picture, so libtiff must agree on the bytes per row before it
  // writes into it.
  if (TIFFScanlineSize(tiff) != tmsize_t(picture->width) * channels) return false;
  uint8_t* row = static_cast<uint8_t*>(std::malloc(size_t(picture->width) * channels));
  if (!row) return false;
  bool ok = true;
  bool alpha = false;
  for (uint32_t y = 0; ok && y < picture->height; ++y) {
    ok = TIFFReadScanline(tiff, row, y, 0) == 1;
    uint32_t* out = picture->pixels + size_t(y) * picture->width;
    for (uint32_t x = 0; ok && x < picture->width; ++x) {
      const uint8_t* p = row + size_t(x) * channels;
      uint32_t a = channels == 4 ? p[3] : 255;
      // hasAlpha reflects the pixels, not the layout: a four-channel file with every alpha at 255
      // is reported as opaque.
      alpha = alpha || a != 255;
      // Packs into ARGB: bytes 12 34 56 with alpha FF (hex) become 0xFF123456.
      out[x] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
  }
  std::free(row);
  picture->hasAlpha = alpha;
  return ok;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  TiffMemory memory{data, nullptr, size, 0};
  TIFF* tiff = OpenTiff(&memory, "rm");
  if (!tiff) return false;
  uint32_t width = 0, height = 0;
  char message[1024];
  // The order matters: the dimensions are checked before AllocDecoded uses them, and nothing is
  // allocated for a layout libtiff cannot convert.
  bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
            TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 &&
            PictureSizeAllowed(width, height) && TIFFRGBAImageOK(tiff, message) == 1 &&
            AllocDecoded(picture, width, height);
  // False here is not yet a failure. The layout may be a different one, or a row may have failed;
  // the RGBA call below then fills the same pixels from the start.
  if (ok && ReadPlainRgb(tiff, picture)) {
    TIFFClose(tiff);
    return true;
  }
  // stopOnError 1: a damaged strip fails the picture instead of leaving a hole.
  ok = ok &&
       TIFFReadRGBAImageOriented(tiff, width, height, picture->pixels, ORIENTATION_TOPLEFT, 1) == 1;
  TIFFClose(tiff);
  if (!ok) {
    FreeDecoded(picture);
    return false;
  }
  // The raster holds A B G R from the high byte down, alpha premultiplied.
  bool alpha = false;
  for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
    uint32_t p = picture->pixels[i];
    uint32_t a = p >> 24, r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
    if (a != 255) {
      alpha = true;
      // Zero alpha would divide by zero below, and such a pixel holds no recoverable colour, so it
      // becomes plain 0.
      if (a == 0) {
        r = g = b = 0;
      } else {
        // Undoes the premultiplication, with a / 2 added to round to nearest: 64 at alpha 128
        // gives (16320 + 64) / 128 = 128.
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
        // A colour larger than its alpha would spill into the neighbouring channel: 200 at alpha
        // 100 gives 510, held to 255.
        if (r > 255) r = 255;
        if (g > 255) g = 255;
        if (b > 255) b = 255;
      }
    }
    picture->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  picture->hasAlpha = alpha;
  return true;
}

bool EncodeTiff(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  TiffMemory memory{nullptr, out, 0, 0};
  TIFF* tiff = OpenTiff(&memory, "w");
  if (!tiff) return false;
  int channels = source.HasAlpha() ? 4 : 3;
  size_t rowBytes = size_t(source.width) * channels;
  uint32_t* argb = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  uint8_t* row = static_cast<uint8_t*>(std::malloc(rowBytes));
  bool ok = argb && row;
  if (ok) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(source.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(source.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec, so libtiff accepts it only after the compression
    // is set.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (channels == 4) {
      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The default strip size is computed from the row size, so width, depth and channel count must
    // be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    for (int32_t y = 0; ok && y < source.height; ++y) {
      source.Row(y, argb);
      // Built afresh for every row: with a predictor, libtiff rewrites the row it is given.
      for (int32_t x = 0; x < source.width; ++x) {
        uint8_t* d = row + size_t(x) * channels;
        // File order is R, G, B, A: 0x80FF8000 is written as FF 80 00 80.
        d[0] = uint8_t(argb[x] >> 16);
        d[1] = uint8_t(argb[x] >> 8);
        d[2] = uint8_t(argb[x]);
        if (channels == 4) d[3] = uint8_t(argb[x] >> 24);
      }
      ok = TIFFWriteScanline(tiff, row, uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
  }
  // Closing can still write through TiffWrite, so memory and out must be alive here, and
  // out->failed is read only afterwards. This also runs when a buffer could not be allocated.
  TIFFClose(tiff);
  std::free(argb);
  std::free(row);
  return ok && !out->failed;
}

}  // namespace gdip
