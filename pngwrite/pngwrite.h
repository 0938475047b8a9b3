// The PNG writer: a picture's rows, asked for one at a time, become a PNG file. Rows are
// filtered (a filter chosen per row) and compressed with libdeflate in stripes on several
// threads, stitched into one stream; an opaque picture of at most 256 colours is written
// as a palette image. The bytes depend on the rows and the settings only, never on the
// number of threads or the system.
//
// Threads: WritePng may be called from any number of threads at once. Its helpers come
// from one pool per process (pool.cpp), made on first use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pngwrite/settings.h"

namespace pngwrite {

// Where the rows come from: row y (0 at the top) of a width x height picture as 0xAARRGGBB
// words, not premultiplied; alpha is written only when the picture has it. Row is called
// for any row, in any order, more than once, and from several threads at once, so it may
// only read what stays put while WritePng runs.
class RowSource {
 public:
  RowSource(int32_t width, int32_t height, bool alpha)
      : width(width), height(height), alpha(alpha) {}
  virtual ~RowSource() = default;
  virtual void Row(int32_t y, uint32_t* out) const = 0;

  const int32_t width;
  const int32_t height;
  const bool alpha;
};

// Where the file goes, in order. Reserve announces about how many bytes follow (a hint);
// false from any call ends the writing.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Reserve(size_t bytes) = 0;
  virtual bool Append(const void* bytes, size_t count) = 0;
  // The next count bytes as a block made with std::malloc, which the sink now owns (and
  // frees, whatever it returns): the compressed stream's pieces come this way, so a sink
  // that keeps them need not copy them. By default they are appended and freed.
  virtual bool Adopt(uint8_t* block, size_t count) {
    const bool ok = Append(block, count);
    std::free(block);
    return ok;
  }
};

// A file kept as the blocks it came in: the stream's pieces as the compressor made them,
// the few bytes between them (chunk heads and checksums) gathered in small blocks. The
// encoded file is thus never copied into one buffer, which would hold it twice at once.
class BlockFile : public ByteSink {
 public:
  struct Span {
    const uint8_t* data;
    size_t size;
  };
  bool Reserve(size_t) override { return true; }
  bool Append(const void* bytes, size_t count) override;
  bool Adopt(uint8_t* block, size_t count) override;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();
  // The blocks in file order.
  size_t BlockCount() const { return blocks_.size(); }
  Span Block(size_t i) const { return {blocks_[i].data.get(), blocks_[i].size}; }
  // The whole file in one buffer (for tests and small files).
  std::vector<uint8_t> Joined() const;
  bool operator==(const BlockFile& other) const;  // the same bytes, however split

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  struct Owned {
    std::unique_ptr<uint8_t, Free> data;
    size_t size = 0;
    size_t capacity = 0;  // an adopted block is full
  };
  std::vector<Owned> blocks_;
  size_t size_ = 0;
};

// Rows of 0xAARRGGBB words in memory, stride the bytes from one row to the next.
class MemoryRows : public RowSource {
 public:
  MemoryRows(const uint32_t* top, int32_t width, int32_t height, ptrdiff_t stride, bool alpha)
      : RowSource(width, height, alpha),
        top_(reinterpret_cast<const uint8_t*>(top)),
        stride_(stride) {}
  void Row(int32_t y, uint32_t* out) const override;

 private:
  const uint8_t* top_;
  ptrdiff_t stride_;
};

// The largest picture written: each side 1 to 2^31 - 1 (the format's limit) and rows of at
// most 2^31 bytes.
bool SizeWritable(int64_t width, int64_t height);

// Whole chunks (length, type, data and CRC each, one after another) that a file carries as
// they are: the caller has checked them and that they may stand before the palette.
struct RawChunks {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Writes the picture as PNG into out, on at most threads threads (the caller's included;
// below 2 it runs on the caller alone), with the chunks carried, unchanged, right after the
// header. False when the size is not writable, memory runs out or out refuses the bytes;
// out then holds a part of the file.
bool WritePng(const RowSource& source, const Settings& settings, int threads, ByteSink* out,
              RawChunks carried = {});

}  // namespace pngwrite
