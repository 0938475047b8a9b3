#include "imageio/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/picture_size.h"
#include "base/png_chunks.h"

// libpng reports every error by calling FailDecode, which jumps back to the setjmp in
// DecodeRows. Nothing between that setjmp and the jump (DecodeRows itself, libpng's frames,
// the callbacks below) holds an object with a destructor: everything that must be freed
// lives in the ReadState the caller owns, and is freed by the caller whichever way
// DecodeRows returned.

namespace {

// What the decoder holds, outside the frame setjmp returns to.
struct ReadState {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  bool outOfMemory = false;  // an allocation failed: a want of memory, not a damaged file
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  PngPixels pixels;
  PictureSizeRule rule = nullptr;
  PngReadStatus status = PngReadStatus::Damaged;  // what a jump out of libpng means
  int64_t width = 0, height = 0;
};

ReadState* StateOf(png_structp png) { return static_cast<ReadState*>(png_get_io_ptr(png)); }

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  ReadState* state = StateOf(png);
  if (count > state->size - state->position) png_error(png, "truncated");
  std::memcpy(out, state->data + state->position, count);
  state->position += count;
}

[[noreturn]] void FailDecode(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// libpng's own buffers, through hooks that remember a failure: libpng then reports an
// error like any other, and the flag tells the two apart.
png_voidp Allocate(png_structp png, png_alloc_size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) static_cast<ReadState*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}
void Release(png_structp, png_voidp block) { std::free(block); }

// Returns with state->status set; a jump out of libpng leaves the status it had, Damaged
// (or NoMemory, told by the flag).
void DecodeRows(ReadState* state) {
  png_structp png = state->png;
  png_infop info = state->info;
  if (setjmp(png_jmpbuf(png))) return;
  png_set_read_fn(png, state, ReadFromMemory);
  png_set_user_limits(png, png_uint_32(MaxPictureSide), png_uint_32(MaxPictureSide));
  png_set_chunk_malloc_max(png, MaxPngChunkBytes);
  // Text, palettes and profiles are held in memory until the end: bound how many.
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  state->width = width;
  state->height = height;
  if (state->rule && !state->rule(width, height)) {
    state->status = PngReadStatus::TooLarge;
    return;
  }
  if (!PictureSizeAllowed(width, height)) return;  // damaged, as the image library says
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  // The image library's transforms, in its order, so both give the same pixels.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return;

  // At most 2^28 pixels (checked above): the block's 4 bytes a pixel fit 32 bits.
  state->pixels.Pixels = static_cast<Pixel*>(
      AllocAlignedQuiet(uint32_t(width * height * 4), 16, BlockFill::Undefined));
  state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!state->pixels.Pixels || !state->rows) {
    state->outOfMemory = true;
    return;
  }
  state->pixels.Width = int32_t(width);
  state->pixels.Height = int32_t(height);
  for (png_uint_32 y = 0; y < height; ++y)
    state->rows[y] = reinterpret_cast<png_bytep>(state->pixels.Pixels + size_t(y) * width);
  png_read_image(png, state->rows);
  // Reads the rest of the file: damage after the last row (a bad checksum, a cut end) is
  // a damaged file too.
  png_read_end(png, nullptr);
  state->status = PngReadStatus::Ok;
}

}  // namespace

PngReadStatus ReadPng(const uint8_t* data, size_t size, PictureSizeRule rule, PngPixels* out,
                      int64_t* width, int64_t* height) {
  *out = PngPixels{};
  if (!StartsWithPngSignature(data, size) || !PngChunkLengthsHold(data, size))
    return PngReadStatus::Damaged;
  ReadState state;
  state.data = data;
  state.size = size;
  state.rule = rule;
  state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, FailDecode, IgnoreWarning,
                                       &state, Allocate, Release);
  if (!state.png) return PngReadStatus::NoMemory;
  state.info = png_create_info_struct(state.png);
  if (state.info)
    DecodeRows(&state);
  else
    state.outOfMemory = true;
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  std::free(state.rows);
  if (state.status != PngReadStatus::Ok && state.outOfMemory)
    state.status = PngReadStatus::NoMemory;
  if (state.status != PngReadStatus::Ok) {
    FreeAligned(state.pixels.Pixels);
    state.pixels = PngPixels{};
  }
  if (width) *width = state.width;
  if (height) *height = state.height;
  *out = state.pixels;
  return state.status;
}
