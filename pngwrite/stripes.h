// One zlib stream made in stripes on several threads: the rows are cut into stripes of a
// fixed number of rows (a function of the row size and the stripe size only), each stripe is
// filtered and compressed on its own, and the pieces are stitched into one valid stream.
// The bytes depend on the rows and the settings, never on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pngwrite {

// Rows per stripe for rows of rowBytes bytes (filter byte included): enough rows to reach
// stripeBytes, at least one.
int32_t StripeRows(size_t rowBytes, size_t stripeBytes);

// Writes rows [first, first + count) of the picture, filtered, into out (count * rowBytes
// bytes); false when out of memory. Called on any of the threads at once for different
// stripes, so it may only read what the caller shares.
using MakeFilteredRows = bool (*)(const void* context, int32_t first, int32_t count, uint8_t* out);

// The stream in order: pieces[0] then pieces[1] ... Each piece is malloc'd and freed here.
struct ZlibPieces {
  uint8_t** data = nullptr;
  size_t* size = nullptr;
  size_t count = 0;
  size_t total = 0;  // bytes of every piece together
  ZlibPieces() = default;
  ZlibPieces(const ZlibPieces&) = delete;
  ZlibPieces& operator=(const ZlibPieces&) = delete;
  ~ZlibPieces();
};

// Compresses rows rows of rowBytes bytes, made by makeRows, at libdeflate level level, in
// stripes of about stripeBytes, as one zlib stream, on at most threads threads (the caller
// included). A picture of one stripe is one libdeflate call, as a plain encoder would make
// it. False when out of memory.
bool CompressInStripes(MakeFilteredRows makeRows, const void* context, size_t rowBytes,
                       int32_t rows, int level, size_t stripeBytes, int threads, ZlibPieces* out);

}  // namespace pngwrite
