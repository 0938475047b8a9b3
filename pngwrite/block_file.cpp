#include <cstdlib>
#include <cstring>
#include <exception>

#include "pngwrite/pngwrite.h"

namespace pngwrite {

bool BlockFile::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  // Small parts go into the last block while it has room; a block of our own starts at
  // 4 KB, so the heads and checksums between the pieces take a few blocks, not one each.
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < count) {
    const size_t capacity = count > 4096 ? count : 4096;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity));
    if (!block) return false;
    try {
      blocks_.push_back({std::unique_ptr<uint8_t, Free>(block), 0, capacity});
    } catch (const std::exception&) {
      std::free(block);
      return false;
    }
  }
  Owned& last = blocks_.back();
  std::memcpy(last.data.get() + last.size, bytes, count);
  last.size += count;
  size_ += count;
  return true;
}

bool BlockFile::Adopt(uint8_t* block, size_t count) {
  std::unique_ptr<uint8_t, Free> owned(block);
  if (count == 0) return true;
  try {
    blocks_.push_back({std::move(owned), count, count});  // full: nothing appended to it
  } catch (const std::exception&) {
    return false;
  }
  size_ += count;
  return true;
}

void BlockFile::clear() {
  std::vector<Owned>().swap(blocks_);
  size_ = 0;
}

std::vector<uint8_t> BlockFile::Joined() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(size_);
  for (const Owned& block : blocks_)
    bytes.insert(bytes.end(), block.data.get(), block.data.get() + block.size);
  return bytes;
}

bool BlockFile::operator==(const BlockFile& other) const {
  return size_ == other.size_ && Joined() == other.Joined();
}

}  // namespace pngwrite
