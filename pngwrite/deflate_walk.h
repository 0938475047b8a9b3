// Where a raw deflate stream's last block starts and ends, found by decoding its codes (not
// the bytes they stand for).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pngwrite {

// The bit where the last block of a raw deflate stream starts and the bit just past its end;
// false when the stream is damaged or cut short. Distances are not checked against the data
// before them.
bool FindLastBlock(const uint8_t* data, size_t size, size_t* lastBlockBit, size_t* endBit);
// The same for two streams at once, decoded in step (about the time of one on a core):
// found[i] is what FindLastBlock returns for stream i, whose positions are set when found.
void FindLastBlockOfTwo(const uint8_t* const data[2], const size_t size[2], size_t lastBlockBit[2],
                        size_t endBit[2], bool found[2]);

}  // namespace pngwrite
