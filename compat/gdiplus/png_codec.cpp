// PNG through libpng for reading (every colour type, bit depths 1 to 16, palettes, tRNS,
// interlacing; no gamma correction), and for writing the project's own PNG writer
// (pngwrite/), the one the converter writes its tiles with on every system.
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "base/png_chunks.h"
#include "compat/gdiplus/picture.h"
#include "compat/gdiplus/png_settings.h"
#include "pngwrite/pngwrite.h"

namespace gdip {

pngwrite::Settings PngSettings;

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->position) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->position, count);
  reader->position += count;
}

[[noreturn]] void FailDecode(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// Everything the decoder allocates lives here, outside the frame setjmp returns to.
struct PngDecodeState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
};

bool DecodePngRows(PngDecodeState* state, MemoryReader* reader, Decoded* picture) {
  png_structp png = state->png;
  png_infop info = state->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, ReadFromMemory);
  png_set_user_limits(png, png_uint_32(MaxPictureSide), png_uint_32(MaxPictureSide));
  png_set_chunk_malloc_max(png, MaxPngChunkBytes);
  // Text, palettes and profiles are held in memory until the end: bound how many.
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int colourType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (!PictureSizeAllowed(width, height)) return false;
  bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;

  if (!AllocDecoded(picture, width, height)) return false;
  picture->hasAlpha = alpha;
  state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!state->rows) return false;
  for (png_uint_32 y = 0; y < height; ++y)
    state->rows[y] = reinterpret_cast<png_bytep>(picture->pixels + size_t(y) * width);
  png_read_image(png, state->rows);
  // Reads the rest of the file: damage after the last row (a bad checksum, a cut end) is
  // a damaged file too.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  if (!PngChunkLengthsHold(data, size)) return false;
  PngDecodeState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailDecode, IgnoreWarning);
  if (!state.png) return false;
  state.info = png_create_info_struct(state.png);
  bool ok = false;
  if (state.info) {
    MemoryReader reader{data, size, 0};
    ok = DecodePngRows(&state, &reader, picture);
  }
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  std::free(state.rows);
  if (!ok) FreeDecoded(picture);
  return ok;
}

namespace {

// The converter's rule: one thread a processor this process may run on (taskset counts),
// capped by PLENWICK_THREADS.
int DefaultThreads() {
  DWORD_PTR allowed = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system)) allowed = 0;
  return ThreadsForProcessorMask(allowed);
}

std::atomic<int> threadOverride{0};

// A bitmap's rows in any supported format, as the writer reads them.
class SourceRows : public pngwrite::RowSource {
 public:
  explicit SourceRows(const PixelSource& source)
      : RowSource(source.width, source.height, source.HasAlpha()), source_(source) {}
  void Row(int32_t y, uint32_t* out) const override { source_.Row(y, out); }

 private:
  const PixelSource& source_;
};

class BufferSink : public pngwrite::ByteSink {
 public:
  explicit BufferSink(ByteBuffer* buffer) : buffer_(buffer) {}
  bool Reserve(size_t bytes) override { return buffer_->Reserve(bytes); }
  bool Append(const void* bytes, size_t count) override { return buffer_->Append(bytes, count); }

 private:
  ByteBuffer* buffer_;
};

}  // namespace

int EncodeThreads() {
  int chosen = threadOverride.load();
  if (chosen > 0) return chosen;
  static const int threads = DefaultThreads();
  return threads;
}

void SetEncodeThreads(int threads) { threadOverride.store(threads > 0 ? threads : 0); }

bool EncodePng(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  SourceRows rows(source);
  BufferSink sink(out);
  if (pngwrite::WritePng(rows, PngSettings, EncodeThreads(), &sink)) return true;
  out->failed = true;
  return false;
}

}  // namespace gdip
