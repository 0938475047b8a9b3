// The PNG writer's zlib stream in stripes, on the pool's helper threads (pool.cpp).
//
// Each stripe of rows is filtered and compressed by libdeflate on its own, without the
// previous 32 KB as a dictionary (libdeflate takes none). Every stripe but the last is then
// made non-final: its codes are decoded once (not the bytes they stand for) to find the last
// block's header, whose final bit is cleared, and an empty stored block after the end code
// takes the stream to a byte boundary, as a sync flush would. The next stripe's blocks follow
// directly; the last stripe ends the stream, and one Adler-32 of all the rows, combined from
// the stripes' own, closes it. A thread keeps a stripe it compressed until it has compressed
// its next one of the same picture and walks the two together (see FindLastBlockOfTwo).
//
// Measured with bench/imageio (bench_png, StripeMethods and EncodeStripes) on the 2 x 2
// tiles of the 26 wallpapers (481 Mpixel, 1443 MB of filtered rows), compression alone on
// one thread:
//   libdeflate 6, one call                           23.5 s  357.24 MB
//   libdeflate 6, 512 KB stripes, zlib's inflate     28.1 s  357.54 MB  (4.4 s finding blocks)
//   libdeflate 6, 512 KB stripes, a walk of codes    26.2 s  357.54 MB  (2.3 s)
//   zlib 6 + 32 KB dictionary + sync flush, 512 KB   64.8 s  360.70 MB
// The walk (deflate_walk.cpp), of windows of codes and two stripes in step, then cut the walk to a
// quarter; on the tiles of the 20 large pictures of the converter's test set (1020 MB of
// rows), one thread, one call against stripes in turn: 11.9 s against 12.2 s, the walk
// 0.44 s (the walk of single codes: 2.0 s).
// Stripes of 256 KB cost 357.87 MB, of 1 MB 357.41 MB. The whole encoder, 512 KB stripes:
// 29.4 s on one thread (27.9 s as one call), 15.2 s on 2, 8.2 s on 4, 4.7 s on 8, 2.8 s on
// 16, where stripes of 1 and 2 MB leave threads idle at the end of each picture.
#include "pngwrite/stripes.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>

#include "pngwrite/deflate_walk.h"
#include "pngwrite/pool.h"
#include "pngwrite/stitch.h"
#include "pngwrite/stripe_job.h"

namespace pngwrite {

Scratch::~Scratch() {
  std::free(rows);
  if (compressor) libdeflate_free_compressor(compressor);
}

bool Scratch::Prepare(size_t bytes, int wantedLevel) {
  if (bytes > capacity) {
    std::free(rows);
    rows = static_cast<uint8_t*>(std::malloc(bytes));
    capacity = rows ? bytes : 0;
    if (!rows) return false;
  }
  if (!compressor || level != wantedLevel) {
    if (compressor) libdeflate_free_compressor(compressor);
    compressor = libdeflate_alloc_compressor(wantedLevel);
    level = compressor ? wantedLevel : -1;
  }
  return compressor != nullptr;
}

namespace {

// The block cut down to the size it holds: the file keeps its pieces as they are, so a
// piece made in a buffer of the worst case must not keep the rest of that buffer.
uint8_t* Shrink(uint8_t* block, size_t size) {
  if (!block || size == 0) return block;
  void* shrunk = std::realloc(block, size);
  return shrunk ? static_cast<uint8_t*>(shrunk) : block;
}

// Filters and compresses one stripe into its entry. True when the stripe is finished: the
// last one (Ready: it ends the stream as libdeflate made it) or one that failed (NotMade);
// false when it is Made and waits to be made non-final by EndStripes.
bool CompressStripe(Job* job, size_t index, Scratch* scratch) {
  Stripe& stripe = job->stripes[index];
  int32_t first = int32_t(index) * job->stripeRows;
  int32_t count = job->rows - first < job->stripeRows ? job->rows - first : job->stripeRows;
  size_t bytes = size_t(count) * job->rowBytes;
  if (!scratch->Prepare(bytes, job->level) ||
      !job->makeRows(job->context, first, count, scratch->rows))
    return true;
  size_t bound = libdeflate_deflate_compress_bound(scratch->compressor, bytes) + 5;
  uint8_t* packed = static_cast<uint8_t*>(std::malloc(bound));
  if (!packed) return true;
  size_t size =
      libdeflate_deflate_compress(scratch->compressor, scratch->rows, bytes, packed, bound - 5);
  if (!size) {
    std::free(packed);
    return true;
  }
  // A stripe made non-final is cut down once its end is known; the last one stays as made.
  stripe.data = index + 1 == job->count ? Shrink(packed, size) : packed;
  stripe.size = size;
  stripe.adler = libdeflate_adler32(1, scratch->rows, bytes);
  stripe.state = index + 1 == job->count ? StripeState::Ready : StripeState::Made;
  return stripe.state == StripeState::Ready;
}

// Makes compressed stripes non-final: one, or two walked together (b not null).
void EndStripes(Stripe* a, Stripe* b) {
  Stripe* stripes[2] = {a, b};
  size_t lastBlock[2] = {}, end[2] = {};
  bool found[2] = {};
  if (b) {
    const uint8_t* data[2] = {a->data, b->data};
    size_t size[2] = {a->size, b->size};
    FindLastBlockOfTwo(data, size, lastBlock, end, found);
  } else {
    found[0] = FindLastBlock(a->data, a->size, &lastBlock[0], &end[0]);
  }
  for (int i = 0; i < (b ? 2 : 1); ++i) {
    Stripe& stripe = *stripes[i];
    size_t size = found[i] ? EndWithoutFinal(stripe.data, stripe.size, lastBlock[i], end[i]) : 0;
    if (!size) continue;  // stays Made, never Ready; the data is freed with the pieces
    void* shrunk = std::realloc(stripe.data, size);
    if (shrunk) stripe.data = static_cast<uint8_t*>(shrunk);
    stripe.size = size;
    stripe.state = StripeState::Ready;
  }
}

}  // namespace

size_t RunStripe(Job* job, size_t index, Scratch* scratch, Pending* pending) {
  if (CompressStripe(job, index, scratch)) return 1;
  if (!pending->job) {
    *pending = {job, index};
    return 0;
  }
  EndStripes(&pending->job->stripes[pending->index], &job->stripes[index]);
  *pending = {};
  return 2;
}

size_t EndPending(Pending* pending) {
  if (!pending->job) return 0;
  EndStripes(&pending->job->stripes[pending->index], nullptr);
  *pending = {};
  return 1;
}

namespace {

uint8_t* Copy(const void* bytes, size_t size) {
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

// One libdeflate call over all the rows, as for a picture of one stripe.
bool CompressWhole(MakeFilteredRows makeRows, const void* context, size_t rawBytes, int32_t rows,
                   int level, ZlibPieces* out) {
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(rawBytes));
  if (!raw || !makeRows(context, 0, rows, raw)) {
    std::free(raw);
    return false;
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  size_t bound = compressor ? libdeflate_zlib_compress_bound(compressor, rawBytes) : 0;
  uint8_t* packed = bound ? static_cast<uint8_t*>(std::malloc(bound)) : nullptr;
  size_t size = packed ? libdeflate_zlib_compress(compressor, raw, rawBytes, packed, bound) : 0;
  std::free(raw);
  packed = Shrink(packed, size);
  if (compressor) libdeflate_free_compressor(compressor);
  out->data = static_cast<uint8_t**>(std::calloc(1, sizeof(uint8_t*)));
  out->size = static_cast<size_t*>(std::calloc(1, sizeof(size_t)));
  if (!size || !out->data || !out->size) {
    std::free(packed);
    return false;
  }
  out->data[0] = packed;
  out->size[0] = out->total = size;
  out->count = 1;
  return true;
}

}  // namespace

ZlibPieces::~ZlibPieces() {
  for (size_t i = 0; i < count; ++i) std::free(data[i]);
  std::free(data);
  std::free(size);
}

int32_t StripeRows(size_t rowBytes, size_t stripeBytes) {
  size_t rows = rowBytes ? (stripeBytes + rowBytes - 1) / rowBytes : 1;
  if (rows < 1) rows = 1;
  return rows > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(rows);
}

bool CompressInStripes(MakeFilteredRows makeRows, const void* context, size_t rowBytes,
                       int32_t rows, int level, size_t stripeBytes, int threads, ZlibPieces* out) {
  int32_t stripeRows = StripeRows(rowBytes, stripeBytes);
  size_t count = (size_t(rows) + size_t(stripeRows) - 1) / size_t(stripeRows);
  if (count <= 1)
    return CompressWhole(makeRows, context, rowBytes * size_t(rows), rows, level, out);

  // Pieces: the zlib header, the stripes, the Adler-32.
  out->data = static_cast<uint8_t**>(std::calloc(count + 2, sizeof(uint8_t*)));
  out->size = static_cast<size_t*>(std::calloc(count + 2, sizeof(size_t)));
  Stripe* stripes = static_cast<Stripe*>(std::calloc(count, sizeof(Stripe)));
  if (!out->data || !out->size || !stripes) {
    std::free(stripes);
    return false;
  }
  out->count = count + 2;

  Job job;
  job.makeRows = makeRows;
  job.context = context;
  job.rowBytes = rowBytes;
  job.rows = rows;
  job.stripeRows = stripeRows;
  job.level = level;
  job.count = count;
  job.stripes = stripes;
  // Help from the pool only with a way to wait for it.
  Sync::EventWaiter self;
  Pool* pool = threads > 1 && self.Ready() ? SharedPool() : nullptr;
  if (pool) Offer(pool, &job, threads);
  {
    Scratch scratch;
    Pending pending;
    size_t mine = 0;
    for (size_t s; (s = job.next.fetch_add(1)) < count;)
      mine += RunStripe(&job, s, &scratch, &pending);
    mine += EndPending(&pending);
    if (pool) Withdraw(pool, &job, mine, &self);
  }

  bool ok = true;
  uint32_t adler = 1;
  for (size_t i = 0; i < count; ++i) {
    ok = ok && stripes[i].state == StripeState::Ready;
    out->data[i + 1] = stripes[i].data;  // freed with the pieces, whatever happened
    out->size[i + 1] = stripes[i].size;
    out->total += stripes[i].size;
    if (ok) {
      int32_t stripeCount = rows - int32_t(i) * stripeRows;
      if (stripeCount > stripeRows) stripeCount = stripeRows;
      adler = Adler32Combine(adler, stripes[i].adler, uint64_t(stripeCount) * rowBytes);
    }
  }
  std::free(stripes);
  if (!ok) return false;

  uint8_t head[2];
  ZlibHeader(level, head);
  uint8_t tail[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                     uint8_t(adler)};
  out->data[0] = Copy(head, 2);
  out->data[count + 1] = Copy(tail, 4);
  if (!out->data[0] || !out->data[count + 1]) return false;
  out->size[0] = 2;
  out->size[count + 1] = 4;
  out->total += 6;
  return true;
}

}  // namespace pngwrite