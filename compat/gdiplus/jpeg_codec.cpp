// JPEG through libjpeg-turbo's classic API. Warnings count as errors: a truncated file
// otherwise decodes "successfully" with grey filling the missing part. CMYK and YCCK
// files (as Adobe writes them, inverted) come out as RGB.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compat/gdiplus/picture.h"

namespace gdip {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void FailJpeg(j_common_ptr info) {
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  // level -1 is a warning about damaged data; higher levels are trace messages.
  if (level < 0) FailJpeg(info);
}

void SilentOutput(j_common_ptr) {}

// Everything the decoder owns lives outside the frame setjmp returns to.
struct JpegDecodeState {
  jpeg_decompress_struct info;
  ErrorManager errors;
  uint8_t* row = nullptr;
};

bool DecodeJpegRows(JpegDecodeState* s, const uint8_t* data, size_t size, Decoded* picture) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_mem_src(&s->info, data, (unsigned long)size);
  if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) return false;
  if (!PictureSizeAllowed(s->info.image_width, s->info.image_height)) return false;
  bool cmyk = s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK;
  s->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  s->info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&s->info);
  uint32_t width = s->info.output_width, height = s->info.output_height;
  if (!AllocDecoded(picture, width, height)) return false;
  picture->hasAlpha = false;
  if (cmyk) {
    s->row = static_cast<uint8_t*>(std::malloc(size_t(width) * 4));
    if (!s->row) return false;
  }
  while (s->info.output_scanline < height) {
    uint32_t y = s->info.output_scanline;
    uint32_t* out = picture->pixels + size_t(y) * width;
    JSAMPROW target = cmyk ? s->row : reinterpret_cast<JSAMPROW>(out);
    if (jpeg_read_scanlines(&s->info, &target, 1) != 1) return false;
    if (cmyk) {
      // Stored inverted: each byte is 255 - ink, so colour = byte * K / 255.
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = s->row + 4 * x;
        uint32_t k = p[3];
        uint32_t r = (p[0] * k + 127) / 255, g = (p[1] * k + 127) / 255, b = (p[2] * k + 127) / 255;
        out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    }
  }
  jpeg_finish_decompress(&s->info);
  return true;
}

struct JpegEncodeState {
  jpeg_compress_struct info;
  ErrorManager errors;
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  uint32_t* row = nullptr;
};

bool EncodeJpegRows(JpegEncodeState* s, const PixelSource& source) {
  if (setjmp(s->errors.jump)) return false;
  jpeg_mem_dest(&s->info, &s->buffer, &s->bytes);
  s->info.image_width = JDIMENSION(source.width);
  s->info.image_height = JDIMENSION(source.height);
  s->info.input_components = 4;
  s->info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&s->info);
  jpeg_set_quality(&s->info, 75, TRUE);  // the usual default quality
  jpeg_start_compress(&s->info, TRUE);
  while (s->info.next_scanline < s->info.image_height) {
    source.Row(int32_t(s->info.next_scanline), s->row);
    JSAMPROW row = reinterpret_cast<JSAMPROW>(s->row);
    jpeg_write_scanlines(&s->info, &row, 1);
  }
  jpeg_finish_compress(&s->info);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  JpegDecodeState* s = new (std::nothrow) JpegDecodeState;
  if (!s) return false;
  s->info.err = jpeg_std_error(&s->errors.base);
  s->errors.base.error_exit = FailJpeg;
  s->errors.base.emit_message = OnMessage;
  s->errors.base.output_message = SilentOutput;
  jpeg_create_decompress(&s->info);
  // Cap what the library may allocate beyond the picture itself (progressive files keep
  // every coefficient).
  s->info.mem->max_memory_to_use = 1024L << 20;
  bool ok = DecodeJpegRows(s, data, size, picture);
  jpeg_destroy_decompress(&s->info);
  std::free(s->row);
  delete s;
  if (!ok) FreeDecoded(picture);
  return ok;
}

bool EncodeJpeg(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  JpegEncodeState* s = new (std::nothrow) JpegEncodeState;
  if (!s) return false;
  s->row = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  bool ok = false;
  if (s->row) {
    s->info.err = jpeg_std_error(&s->errors.base);
    s->errors.base.error_exit = FailJpeg;
    s->errors.base.output_message = SilentOutput;
    jpeg_create_compress(&s->info);
    ok = EncodeJpegRows(s, source);
    jpeg_destroy_compress(&s->info);
    if (ok) ok = out->Append(s->buffer, s->bytes);
    std::free(s->buffer);
  }
  std::free(s->row);
  delete s;
  return ok;
}

}  // namespace gdip
