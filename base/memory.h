// Heap blocks aligned for pixel data and buffers that grow in whole chunks.
#pragma once
#include <cstdint>

// What a new aligned block holds.
enum class BlockFill : uint8_t {
  Undefined,  // whatever the heap gave
  Zeros,      // every byte 0
  Ones,       // every byte 0xFF
};

// An AlignedBlock starts at a multiple of the requested alignment inside a larger raw
// allocation; the pointer-sized word just before its first byte holds the raw address.
// Out of memory reports "Out of memory" through ReportRuntimeError and returns null.
void* AllocAligned(uint32_t size, uint32_t alignment, BlockFill fill);
void* AllocAligned16(uint32_t size, BlockFill fill);
// The same without the report: null when the heap cannot give it, for a caller that says
// itself what a want of memory means (a picture that cannot be read for it).
void* AllocAlignedQuiet(uint32_t size, uint32_t alignment, BlockFill fill);
void FreeAligned(void* block);  // null is accepted

// Returns a buffer whose capacity is at least needed bytes and that starts with the bytes
// of buffer (null allowed); the capacity grows to the next multiple of chunk strictly above
// needed. The result replaces buffer. When the heap cannot supply the new capacity, returns
// null and leaves buffer allocated and unchanged, so nothing recorded is lost.
void* GrowBuffer(void* buffer, uint32_t needed, uint32_t chunk);
// Usable bytes of a GrowBuffer buffer (0 for null).
uint32_t BufferCapacity(const void* buffer);
void FreeBuffer(void* buffer);
