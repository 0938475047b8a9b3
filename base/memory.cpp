#include "base/memory.h"

#include <cstdlib>
#include <cstring>

#include "base/runtime_error.h"

#if defined(_WIN32)
#include <malloc.h>
#define PLENWICK_USABLE_SIZE(p) _msize(p)
#else
#include <malloc.h>
#define PLENWICK_USABLE_SIZE(p) malloc_usable_size(p)
#endif

namespace {
constexpr uintptr_t HeaderBytes = sizeof(void*);
}

void* AllocAligned(uint32_t size, uint32_t alignment, BlockFill fill) {
  void* block = AllocAlignedQuiet(size, alignment, fill);
  if (!block) ReportRuntimeError(OutOfMemoryText);
  return block;
}

void* AllocAlignedQuiet(uint32_t size, uint32_t alignment, BlockFill fill) {
  if (alignment == 0) alignment = 1;
  // The raw block must hold the header word, the padding up to the alignment and the
  // block itself; on a 32-bit target that sum can wrap, which counts as out of memory.
  const uint64_t rawBytes = uint64_t(size) + alignment + HeaderBytes;
  void* raw = rawBytes <= SIZE_MAX ? std::malloc(size_t(rawBytes)) : nullptr;
  if (!raw) return nullptr;
  // The smallest multiple of the alignment strictly above raw + header: the header word
  // then lies inside the raw block, right before the first byte of ours.
  const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t block = ((r + HeaderBytes) / alignment + 1) * alignment;
  std::memcpy(reinterpret_cast<void*>(block - HeaderBytes), &raw, sizeof raw);
  if (fill != BlockFill::Undefined)
    std::memset(reinterpret_cast<void*>(block), fill == BlockFill::Ones ? 0xFF : 0, size);
  return reinterpret_cast<void*>(block);
}

void* AllocAligned16(uint32_t size, BlockFill fill) { return AllocAligned(size, 16, fill); }

void FreeAligned(void* block) {
  if (!block) return;
  void* raw;
  std::memcpy(&raw, static_cast<char*>(block) - HeaderBytes, sizeof raw);
  std::free(raw);
}

uint32_t BufferCapacity(const void* buffer) {
  if (!buffer) return 0;
  const size_t usable = PLENWICK_USABLE_SIZE(const_cast<void*>(buffer));
  return usable > UINT32_MAX ? UINT32_MAX : uint32_t(usable);
}

void FreeBuffer(void* buffer) { std::free(buffer); }

void* GrowBuffer(void* buffer, uint32_t needed, uint32_t chunk) {
  if (needed == 0) return buffer;
  if (chunk == 0) chunk = 1;
  const uint64_t capacity = uint64_t(chunk) * (needed / chunk + 1);
  if (capacity > UINT32_MAX) return nullptr;
  if (!buffer) return std::malloc(size_t(capacity));
  const uint32_t current = BufferCapacity(buffer);
  if (needed <= current) return buffer;
  void* grown = std::malloc(size_t(capacity));
  if (!grown) return nullptr;  // the old buffer stays as it was
  std::memcpy(grown, buffer, current);
  std::free(buffer);
  return grown;
}
