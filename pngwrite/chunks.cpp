#include "pngwrite/chunks.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>

namespace pngwrite {

void PutBigEndian(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

bool WriteChunk(ByteSink* out, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBigEndian(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  if (size) crc = libdeflate_crc32(crc, data, size);  // a null buffer would restart the sum
  uint8_t tail[4];
  PutBigEndian(tail, crc);
  return out->Append(head, 8) && (!size || out->Append(data, size)) && out->Append(tail, 4);
}

bool WriteImageData(ByteSink* out, ZlibPieces* packed) {
  // Readers cope with one huge chunk, but chunks of a megabyte keep every tool happy.
  constexpr size_t Chunk = 1 << 20;
  const size_t packedBytes = packed->total;
  size_t piece = 0;
  size_t offset = 0;  // into the piece
  bool ok = true;
  for (size_t done = 0; ok && done < packedBytes;) {
    size_t n = packedBytes - done < Chunk ? packedBytes - done : Chunk;
    uint8_t head[8];
    PutBigEndian(head, uint32_t(n));
    std::memcpy(head + 4, "IDAT", 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    ok = out->Append(head, 8);
    for (size_t left = n; ok && left > 0;) {
      size_t take = packed->size[piece] - offset < left ? packed->size[piece] - offset : left;
      const uint8_t* bytes = packed->data[piece] + offset;
      crc = libdeflate_crc32(crc, bytes, take);
      ok = out->Append(bytes, take);
      left -= take;
      offset += take;
      if (offset == packed->size[piece]) {  // copied: the file holds it now
        std::free(packed->data[piece]);
        packed->data[piece++] = nullptr;
        offset = 0;
      }
    }
    uint8_t tail[4];
    PutBigEndian(tail, crc);
    ok = ok && out->Append(tail, 4);
    done += n;
  }
  return ok;
}

}  // namespace pngwrite
