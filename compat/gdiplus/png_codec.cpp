// PNG through libpng for reading (every colour type, bit depths 1 to 16, palettes, tRNS,
// interlacing; no gamma correction), and an encoder of our own that filters the rows and
// compresses them with libdeflate, which is several times faster than zlib at a similar
// size (see bench/imageio for the figures behind the level and the filter choice), in
// stripes on several threads (png_stripes.cpp).
#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "compat/gdiplus/picture.h"
#include "compat/gdiplus/png_palette.h"
#include "compat/gdiplus/png_settings.h"
#include "compat/gdiplus/png_stripes.h"

namespace gdip {

PngEncodeSettings PngSettings;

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

// No chunk but the image data may be larger; libpng allocates a buffer of a chunk's claimed
// length before it reads the chunk, so the claim is checked first.
constexpr uint32_t MaxChunkBytes = 64u << 20;

uint32_t BigEndianAt(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunk list of a file held in memory: every chunk, up to IEND, must lie wholly
// inside the file, and every chunk but IDAT within MaxChunkBytes. A file that claims more
// than it holds is damaged; refusing it here bounds what the decoder can be made to
// allocate by what the file really contains.
bool ChunkLengthsHold(const uint8_t* data, size_t size) {
  size_t at = 8;  // after the signature
  while (size - at >= 12) {
    const uint32_t length = BigEndianAt(data + at);
    const bool imageData = std::memcmp(data + at + 4, "IDAT", 4) == 0;
    if (length > size - at - 12 || (!imageData && length > MaxChunkBytes)) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return false;  // ends before IEND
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
  png_set_user_limits(png, MaxSide, MaxSide);
  png_set_chunk_malloc_max(png, MaxChunkBytes);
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

// Row filters of the format: 0 none, 1 sub, 2 up, 3 average, 4 Paeth. Each filter below
// writes its bytes and returns their sum read as signed values (the usual estimate of how
// well a row will compress). The loops are branch-free past the first pixel so the
// compiler can vectorise them; bpp is a constant (3 or 4) in each copy.
inline uint32_t Score(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t Paeth(int a, int b, int c) {
  int p = b - c;
  int q = a - c;
  int pa = p < 0 ? -p : p;  // |p - a| where p = a + b - c
  int pb = q < 0 ? -q : q;  // |p - b|
  int pc = p + q < 0 ? -(p + q) : p + q;
  int bc = pb <= pc ? b : c;
  return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

template <int bpp>
uint32_t FilterNone(const uint8_t* cur, const uint8_t*, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    out[i] = cur[i];
    sum += Score(out[i]);
  }
  return sum;
}

template <int bpp>
uint32_t FilterSub(const uint8_t* cur, const uint8_t*, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bpp; ++i) {
    out[i] = cur[i];
    sum += Score(out[i]);
  }
  for (size_t i = bpp; i < n; ++i) {
    out[i] = uint8_t(cur[i] - cur[i - bpp]);
    sum += Score(out[i]);
  }
  return sum;
}

template <int bpp>
uint32_t FilterUp(const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    out[i] = uint8_t(cur[i] - prev[i]);
    sum += Score(out[i]);
  }
  return sum;
}

template <int bpp>
uint32_t FilterAverage(const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bpp; ++i) {
    out[i] = uint8_t(cur[i] - (prev[i] >> 1));
    sum += Score(out[i]);
  }
  for (size_t i = bpp; i < n; ++i) {
    out[i] = uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
    sum += Score(out[i]);
  }
  return sum;
}

template <int bpp>
uint32_t FilterPaeth(const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bpp; ++i) {
    out[i] = uint8_t(cur[i] - prev[i]);  // Paeth(0, b, 0) is b
    sum += Score(out[i]);
  }
  for (size_t i = bpp; i < n; ++i) {
    out[i] = uint8_t(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
    sum += Score(out[i]);
  }
  return sum;
}

using FilterFunction = uint32_t (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);

template <int bpp>
constexpr FilterFunction Filters[5] = {FilterNone<bpp>, FilterSub<bpp>, FilterUp<bpp>,
                                       FilterAverage<bpp>, FilterPaeth<bpp>};

uint32_t FilterRow(int f, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n,
                   int bpp) {
  return bpp == 4   ? Filters<4>[f](cur, prev, out, n)
         : bpp == 3 ? Filters<3>[f](cur, prev, out, n)
                    : Filters<1>[f](cur, prev, out, n);
}

void PutBigEndian(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

bool WriteChunk(ByteBuffer* out, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBigEndian(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  if (size) crc = libdeflate_crc32(crc, data, size);  // a null buffer would restart the sum
  uint8_t tail[4];
  PutBigEndian(tail, crc);
  return out->Append(head, 8) && out->Append(data, size) && out->Append(tail, 4);
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Decoded* picture) {
  *picture = Decoded{};
  if (size < 8 || !ChunkLengthsHold(data, size)) return false;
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

// Writes rows [first, first + count) of source, each filtered and preceded by its filter
// type, into out; false when out of memory. With a palette the rows are its packed indices
// (filtered bytewise), else the colours. The row above first is read again from the
// source, so stripes of rows can be filtered on different threads at once.
static bool FilterRows(const PixelSource& source, const PngPalette* palette, int filter,
                       int32_t first, int32_t count, uint8_t* out) {
  int bpp = palette ? 1 : source.HasAlpha() ? 4 : 3;
  size_t n =
      palette ? IndexedRowBytes(source.width, palette->depth) - 1 : size_t(source.width) * bpp;
  uint8_t* work = static_cast<uint8_t*>(std::calloc(3 * n + 5 * (n + 1), 1));
  uint32_t* argb = static_cast<uint32_t*>(std::malloc(size_t(source.width) * 4));
  if (!work || !argb) {
    std::free(work);
    std::free(argb);
    return false;
  }
  // Candidates of the adaptive choice, in the order tried (ties go to the earlier one).
  static const int all[5] = {0, 1, 2, 3, 4};
  static const int common[3] = {2, 1, 4};  // up, sub, Paeth
  const int* candidates = filter == -2 ? common : all;
  int candidateCount = filter == -2 ? 3 : 5;
  uint8_t* prev = work;
  uint8_t* cur = work + n;
  uint8_t* trial = work + 2 * n;
  auto toBytes = [&](int32_t y, uint8_t* bytes) {
    source.Row(y, argb);
    if (palette) {
      PackIndices(*palette, argb, source.width, bytes);
    } else if (bpp == 4) {
      for (int32_t x = 0; x < source.width; ++x) {
        uint32_t p = argb[x];
        bytes[4 * x] = uint8_t(p >> 16);
        bytes[4 * x + 1] = uint8_t(p >> 8);
        bytes[4 * x + 2] = uint8_t(p);
        bytes[4 * x + 3] = uint8_t(p >> 24);
      }
    } else {
      for (int32_t x = 0; x < source.width; ++x) {
        uint32_t p = argb[x];
        bytes[3 * x] = uint8_t(p >> 16);
        bytes[3 * x + 1] = uint8_t(p >> 8);
        bytes[3 * x + 2] = uint8_t(p);
      }
    }
  };
  if (first > 0) toBytes(first - 1, prev);  // the top row's "above" stays zeros
  for (int32_t y = first; y < first + count; ++y) {
    toBytes(y, cur);
    uint8_t* row = out + size_t(y - first) * (n + 1);
    if (filter >= 0 && filter <= 4) {
      row[0] = uint8_t(filter);
      FilterRow(filter, cur, prev, row + 1, n, bpp);
    } else {
      // Adaptive: the filter with the smallest sum of signed bytes. The best candidate so
      // far sits in row; others are tried in trial and swapped in when they win.
      uint32_t best = FilterRow(candidates[0], cur, prev, row + 1, n, bpp);
      row[0] = uint8_t(candidates[0]);
      for (int k = 1; k < candidateCount; ++k) {
        uint32_t sum = FilterRow(candidates[k], cur, prev, trial, n, bpp);
        if (sum < best) {
          best = sum;
          row[0] = uint8_t(candidates[k]);
          std::memcpy(row + 1, trial, n);
        }
      }
    }
    uint8_t* t = prev;
    prev = cur;
    cur = t;
  }
  std::free(work);
  std::free(argb);
  return true;
}

namespace {

struct RowsToFilter {
  const PixelSource* source;
  const PngPalette* palette;  // null: the colours themselves
  int filter;
};

bool FillFilteredRows(const void* context, int32_t first, int32_t count, uint8_t* out) {
  const RowsToFilter* rows = static_cast<const RowsToFilter*>(context);
  return FilterRows(*rows->source, rows->palette, rows->filter, first, count, out);
}

}  // namespace

bool EncodePng(const PixelSource& source, ByteBuffer* out) {
  if (!PictureSizeAllowed(uint32_t(source.width), uint32_t(source.height))) return false;
  int bpp = source.HasAlpha() ? 4 : 3;
  // Few colours: indices into a palette; else the colours themselves, filtered. Either way
  // the rows are compressed in stripes, on as many threads as are allowed; a picture of one
  // stripe is one libdeflate call.
  PngPalette palette;
  const bool indexed = PngSettings.palette && FindPalette(source, &palette);
  RowsToFilter rows{&source, indexed ? &palette : nullptr, PngSettings.filter};
  size_t rowBytes =
      indexed ? IndexedRowBytes(source.width, palette.depth) : size_t(source.width) * bpp + 1;
  ZlibPieces packed;
  if (!CompressInStripes(FillFilteredRows, &rows, rowBytes, source.height, PngSettings.level,
                         &packed)) {
    out->failed = true;
    return false;
  }
  size_t packedBytes = packed.total;

  uint8_t header[13];
  PutBigEndian(header, uint32_t(source.width));
  PutBigEndian(header + 4, uint32_t(source.height));
  header[8] = uint8_t(indexed ? palette.depth : 8);  // bits per sample or index
  header[9] = indexed ? 3 : bpp == 4 ? 6 : 2;        // palette, RGBA or RGB
  header[10] = 0;                                    // deflate
  header[11] = 0;                                    // adaptive filtering
  header[12] = 0;                                    // not interlaced
  uint8_t table[256 * 3];
  for (int i = 0; indexed && i < palette.count; ++i) {
    table[3 * i] = uint8_t(palette.colours[i] >> 16);
    table[3 * i + 1] = uint8_t(palette.colours[i] >> 8);
    table[3 * i + 2] = uint8_t(palette.colours[i]);
  }
  bool ok = out->Reserve(packedBytes + packedBytes / 1024 + 64) &&
            out->Append("\x89PNG\r\n\x1a\n", 8) && WriteChunk(out, "IHDR", header, 13) &&
            (!indexed || WriteChunk(out, "PLTE", table, size_t(palette.count) * 3));
  // Readers cope with one huge chunk, but chunks of a megabyte keep every tool happy. The
  // chunks run across the pieces of the stream.
  constexpr size_t Chunk = 1 << 20;
  size_t piece = 0;
  size_t offset = 0;  // into the piece
  for (size_t done = 0; ok && done < packedBytes;) {
    size_t n = packedBytes - done < Chunk ? packedBytes - done : Chunk;
    uint8_t head[8];
    PutBigEndian(head, uint32_t(n));
    std::memcpy(head + 4, "IDAT", 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    ok = out->Append(head, 8);
    for (size_t left = n; ok && left > 0;) {
      size_t take = packed.size[piece] - offset < left ? packed.size[piece] - offset : left;
      const uint8_t* bytes = packed.data[piece] + offset;
      crc = libdeflate_crc32(crc, bytes, take);
      ok = out->Append(bytes, take);
      left -= take;
      offset += take;
      if (offset == packed.size[piece]) {  // copied: the file holds it now
        std::free(packed.data[piece]);
        packed.data[piece++] = nullptr;
        offset = 0;
      }
    }
    uint8_t tail[4];
    PutBigEndian(tail, crc);
    ok = ok && out->Append(tail, 4);
    done += n;
  }
  return ok && WriteChunk(out, "IEND", nullptr, 0);
}

}  // namespace gdip
