// The file's chunks: length, type, data and CRC-32, with the image data in chunks of about
// a megabyte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pngwrite/pngwrite.h"
#include "pngwrite/stripes.h"

namespace pngwrite {

void PutBigEndian(uint8_t* out, uint32_t value);

// One chunk of type (four letters) around data[0, size).
bool WriteChunk(ByteSink* out, const char* type, const uint8_t* data, size_t size);

// The zlib stream as IDAT chunks of whole pieces, at most 1 MB each (a larger piece is cut
// into chunks of its own); the pieces are handed to out, which owns them from then on.
bool WriteImageData(ByteSink* out, ZlibPieces* packed);

}  // namespace pngwrite
