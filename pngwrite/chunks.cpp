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
  // Readers cope with one huge chunk, but chunks of about a megabyte keep every tool happy.
  // A chunk holds whole pieces, so each piece is handed to the sink as it is, never copied;
  // only a piece larger than a chunk (a stripe of one very long row) is cut, and copied.
  constexpr size_t Chunk = 1 << 20;
  bool ok = true;
  const auto head = [&](size_t n, uint32_t* crc) {
    uint8_t bytes[8];
    PutBigEndian(bytes, uint32_t(n));
    std::memcpy(bytes + 4, "IDAT", 4);
    *crc = libdeflate_crc32(0, bytes + 4, 4);
    return out->Append(bytes, 8);
  };
  const auto tail = [&](uint32_t crc) {
    uint8_t bytes[4];
    PutBigEndian(bytes, crc);
    return out->Append(bytes, 4);
  };
  for (size_t first = 0; first < packed->count;) {
    uint32_t crc = 0;
    if (packed->size[first] > Chunk) {
      const uint8_t* bytes = packed->data[first];
      for (size_t done = 0, size = packed->size[first]; ok && done < size; done += Chunk) {
        const size_t n = size - done < Chunk ? size - done : Chunk;
        ok = head(n, &crc) && out->Append(bytes + done, n);
        ok = ok && tail(libdeflate_crc32(crc, bytes + done, n));
      }
      std::free(packed->data[first]);
      packed->data[first++] = nullptr;
      if (!ok) return false;
      continue;
    }
    // As many whole pieces as fit in a chunk; their sum is checked before the first goes.
    size_t last = first, n = 0;
    while (last < packed->count && packed->size[last] <= Chunk - n) n += packed->size[last++];
    ok = head(n, &crc);
    for (size_t i = first; i < last; ++i)
      crc = libdeflate_crc32(crc, packed->data[i], packed->size[i]);
    for (size_t i = first; i < last; ++i) {
      uint8_t* piece = packed->data[i];
      packed->data[i] = nullptr;  // the sink owns it now, or it is freed here
      if (ok)
        ok = out->Adopt(piece, packed->size[i]);
      else
        std::free(piece);
    }
    if (!(ok && tail(crc))) return false;
    first = last;
  }
  return true;
}

}  // namespace pngwrite
