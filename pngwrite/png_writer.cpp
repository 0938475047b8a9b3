// The whole file: the header, the palette of a picture of few colours, the image data in
// stripes, the end.
#include <cstring>

#include "pngwrite/chunks.h"
#include "pngwrite/filters.h"
#include "pngwrite/palette.h"
#include "pngwrite/pngwrite.h"
#include "pngwrite/stripes.h"

namespace pngwrite {

void MemoryRows::Row(int32_t y, uint32_t* out) const {
  std::memcpy(out, top_ + ptrdiff_t(y) * stride_, size_t(width) * 4);
}

bool SizeWritable(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
         width * 4 + 1 <= (int64_t(1) << 31);
}

namespace {

struct RowsToFilter {
  const RowSource* source;
  const Palette* palette;  // null: the colours themselves
  int filter;
};

bool FilterStripeRows(const void* context, int32_t first, int32_t count, uint8_t* out) {
  const RowsToFilter* rows = static_cast<const RowsToFilter*>(context);
  return FilterRows(*rows->source, rows->palette, rows->filter, first, count, out);
}

}  // namespace

bool WritePng(const RowSource& source, const Settings& settings, int threads, ByteSink* out,
              RawChunks carried) {
  if (!SizeWritable(source.width, source.height)) return false;
  const int bpp = source.alpha ? 4 : 3;
  // Few colours: indices into a palette; else the colours themselves, filtered. Either way
  // the rows are compressed in stripes, on as many threads as are allowed; a picture of one
  // stripe is one libdeflate call.
  Palette palette;
  const bool indexed = settings.palette && FindPalette(source, &palette);
  RowsToFilter rows{&source, indexed ? &palette : nullptr, settings.filter};
  const size_t rowBytes =
      indexed ? IndexedRowBytes(source.width, palette.depth) : size_t(source.width) * bpp + 1;
  ZlibPieces packed;
  if (!CompressInStripes(FilterStripeRows, &rows, rowBytes, source.height, settings.level,
                         settings.stripeBytes, threads, &packed))
    return false;
  const size_t packedBytes = packed.total;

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
  return out->Reserve(packedBytes + packedBytes / 1024 + 64 + carried.size) &&
         out->Append("\x89PNG\r\n\x1a\n", 8) && WriteChunk(out, "IHDR", header, 13) &&
         (!carried.size || out->Append(carried.data, carried.size)) &&
         (!indexed || WriteChunk(out, "PLTE", table, size_t(palette.count) * 3)) &&
         WriteImageData(out, &packed) && WriteChunk(out, "IEND", nullptr, 0);
}

}  // namespace pngwrite
