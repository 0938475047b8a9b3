// Raw deflate streams compressed one after another, stitched into one zlib stream: every
// piece but the last is made non-final and taken to a byte boundary, as a sync flush would,
// and the pieces' Adler-32 values are combined into the stream's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pngwrite {

// Makes the complete raw deflate stream data[0, size), whose last block starts at bit
// lastBlock and ends at bit end, non-final and ends it on a byte boundary with an empty
// stored block; data has room for 5 more bytes. Returns the new size, 0 if the positions
// do not fit the stream.
size_t EndWithoutFinal(uint8_t* data, size_t size, size_t lastBlock, size_t end);

// The Adler-32 of two byte runs one after the other, from first's value, second's value
// and second's length.
uint32_t Adler32Combine(uint32_t first, uint32_t second, uint64_t secondBytes);

// The two-byte zlib header libdeflate writes at level: a 32 KB window, the level as a hint.
void ZlibHeader(int level, uint8_t out[2]);

}  // namespace pngwrite
