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
  if (alignment == 0) alignment = 1;
  // The raw block must hold the header word, the padding up to the alignment and the
  // block itself; on a 32-bit target that sum can wrap, which counts as out of memory.
  const uint64_t rawBytes = uint64_t(size) + alignment + HeaderBytes;
  void* raw = rawBytes <= SIZE_MAX ? std::malloc(size_t(rawBytes)) : nullptr;
  if (!raw) {
    ReportRuntimeError(OutOfMemoryText);
    return nullptr;
  }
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

char NumberText[NumberTextSize];
wchar_t WideNumberText[NumberTextSize];

namespace {
// Shared by the narrow and the wide form: the digits go into a private buffer first, the
// zeros always come first (so -5 at width 3 is "0-5").
template <typename Char>
int32_t FormatNumber(Char* out, int32_t value, int32_t width) {
  out[0] = 0;
  Char digits[NumberTextSize];
  int32_t length = 0;
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  Char reversed[16];
  int32_t n = 0;
  do {
    reversed[n++] = Char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[length++] = Char('-');
  while (n > 0) digits[length++] = reversed[--n];
  if (width < 0 || width >= NumberTextSize) return 0;
  const int32_t zeros = width == 0 ? 0 : width - length;
  if (zeros < 0) return 0;
  int32_t k = 0;
  for (int32_t i = 0; i < zeros; ++i) out[k++] = Char('0');
  for (int32_t i = 0; i < length; ++i) out[k++] = digits[i];
  out[k] = 0;
  return 1;
}
}  // namespace

int32_t NumberToText(int32_t value, int32_t width) {
  return FormatNumber(NumberText, value, width);
}

int32_t NumberToWideText(int32_t value, int32_t width) {
  return FormatNumber(WideNumberText, value, width);
}
