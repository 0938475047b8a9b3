// The PNG encoder's zlib stream in stripes, on a pool of helper threads.
//
// Each stripe of rows is filtered and compressed by libdeflate on its own, without the
// previous 32 KB as a dictionary (libdeflate takes none). Every stripe but the last is then
// made non-final: its codes are decoded once (not the bytes they stand for) to find the last
// block's header, whose final bit is cleared, and an empty stored block after the end code
// takes the stream to a byte boundary, as a sync flush would. The next stripe's blocks follow
// directly; the last stripe ends the stream, and one Adler-32 of all the rows, combined from
// the stripes' own, closes it.
//
// Measured with bench/imageio (bench_png, StripeMethods and EncodeStripes) on the 2 x 2
// tiles of the 26 wallpapers (481 Mpixel, 1443 MB of filtered rows), compression alone on
// one thread:
//   libdeflate 6, one call                           23.5 s  357.24 MB
//   libdeflate 6, 512 KB stripes, zlib's inflate     28.1 s  357.54 MB  (4.4 s finding blocks)
//   libdeflate 6, 512 KB stripes, the walk below     26.2 s  357.54 MB  (2.3 s)
//   zlib 6 + 32 KB dictionary + sync flush, 512 KB   64.8 s  360.70 MB
// Stripes of 256 KB cost 357.87 MB, of 1 MB 357.41 MB. The whole encoder, 512 KB stripes:
// 29.4 s on one thread (27.9 s as one call), 15.2 s on 2, 8.2 s on 4, 4.7 s on 8, 2.8 s on
// 16, where stripes of 1 and 2 MB leave threads idle at the end of each picture.
//
// Threads. One pool per process, made on first use and never destroyed; its helpers are
// detached and wait for work for the rest of the process. Everything below marked "pool"
// is guarded by Pool::lock; nothing else is shared across threads except:
//   - Job::next, atomic: the next stripe nobody has claimed; whoever takes a number below
//     the count owns that stripe and alone writes its Stripe entry, without the lock.
//   - The caller reads the Stripe entries only after Job::done (pool) reached the count:
//     every writer counted its stripe under the lock after writing, so the lock orders
//     the writes before the read.
// An encode claims stripes of its own picture on the calling thread and lets helpers join
// only while fewer than EncodeThreads() threads encode, callers included (Pool::busy): with
// as many callers as processors the helpers stay idle, with one caller they all help it.
// A caller waits only for stripes helpers already run, and helpers never wait while they
// hold a stripe, so encodes from any number of threads at once cannot deadlock. Helpers
// keep one stripe of rows and a compressor each between jobs, callers for their call.
// PngSettings is read by every encode without a lock: change it only while none runs.
// A thread stopped by TerminateThread inside an encode may leave the lock held or stripes
// claimed: the process must be ending then, and nothing may encode after it.
#include "compat/gdiplus/png_stripes.h"

#include <libdeflate.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "compat/gdiplus/png_settings.h"

namespace gdip {

namespace {

// Processors this process may run on (taskset counts), capped by PLENWICK_THREADS.
int DefaultThreads() {
  int threads = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) threads = CPU_COUNT(&set);
  if (threads < 1) threads = int(sysconf(_SC_NPROCESSORS_ONLN));
  return ThreadsFromSetting(std::getenv("PLENWICK_THREADS"), threads);
}

std::atomic<int> threadOverride{0};

struct Stripe {
  uint8_t* data;
  size_t size;
  uint32_t adler;
  bool ok;
};

struct Job {
  FillRows fill;
  const void* context;
  size_t rowBytes;
  int32_t rows;
  int32_t stripeRows;
  int level;
  size_t count;
  Stripe* stripes;
  std::atomic<size_t> next{0};
  size_t done = 0;      // pool: stripes finished by helpers and, at its end, the caller
  Job* link = nullptr;  // pool: the next job that takes help
};

// One thread's buffers: the rows of a stripe and a compressor.
struct Scratch {
  uint8_t* rows = nullptr;
  size_t capacity = 0;
  libdeflate_compressor* compressor = nullptr;
  int level = -1;
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::free(rows);
    if (compressor) libdeflate_free_compressor(compressor);
  }
  bool Prepare(size_t bytes, int wantedLevel) {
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
};

// Makes the complete raw deflate stream data[0, size) non-final and ends it on a byte
// boundary with an empty stored block; data has room for 5 more bytes. Returns the new
// size, 0 if the stream cannot be read.
size_t EndWithoutFinal(uint8_t* data, size_t size) {
  size_t lastBlock = 0;
  size_t end = 0;
  if (!FindLastBlock(data, size, &lastBlock, &end) || (end + 7) / 8 != size) return 0;
  uint8_t finalBit = uint8_t(1u << (lastBlock % 8));
  if (!(data[lastBlock / 8] & finalBit)) return 0;
  data[lastBlock / 8] &= uint8_t(~finalBit);
  // The stored block's header is three zero bits; it and the padding after it are zeros.
  size_t used = (end + 7) / 8;
  if (end % 8) data[end / 8] &= uint8_t((1u << (end % 8)) - 1);
  size_t aligned = (end + 3 + 7) / 8;
  for (size_t i = used; i < aligned; ++i) data[i] = 0;
  static const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};  // length 0, its complement
  std::memcpy(data + aligned, emptyStored, 4);
  return aligned + 4;
}

void RunStripe(Job* job, size_t index, Scratch* scratch) {
  Stripe& stripe = job->stripes[index];
  int32_t first = int32_t(index) * job->stripeRows;
  int32_t count = job->rows - first < job->stripeRows ? job->rows - first : job->stripeRows;
  size_t bytes = size_t(count) * job->rowBytes;
  if (!scratch->Prepare(bytes, job->level) || !job->fill(job->context, first, count, scratch->rows))
    return;
  size_t bound = libdeflate_deflate_compress_bound(scratch->compressor, bytes) + 5;
  uint8_t* packed = static_cast<uint8_t*>(std::malloc(bound));
  if (!packed) return;
  size_t size =
      libdeflate_deflate_compress(scratch->compressor, scratch->rows, bytes, packed, bound - 5);
  if (size && index + 1 < job->count) size = EndWithoutFinal(packed, size);
  if (!size) {
    std::free(packed);
    return;
  }
  void* shrunk = std::realloc(packed, size);
  stripe.data = shrunk ? static_cast<uint8_t*>(shrunk) : packed;
  stripe.size = size;
  stripe.adler = libdeflate_adler32(1, scratch->rows, bytes);
  stripe.ok = true;
}

struct Pool {
  std::mutex lock;
  std::condition_variable work;      // helpers: a job may have stripes for them
  std::condition_variable finished;  // callers: a job's last helper stripe is done
  Job* jobs = nullptr;               // pool: jobs that take help, newest first
  int limit = 1;                     // pool: EncodeThreads() of the latest encode
  int busy = 0;                      // pool: threads running stripes, callers included
  int helpers = 0;                   // pool: helper threads started
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: detached helpers use it to the end
  return *pool;
}

Job* JobWithStripes(Pool* pool) {
  for (Job* job = pool->jobs; job; job = job->link)
    if (job->next.load(std::memory_order_relaxed) < job->count) return job;
  return nullptr;
}

void HelperMain(Pool* pool, int index) {
  Scratch scratch;
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    Job* job = index < pool->limit - 1 && pool->busy < pool->limit ? JobWithStripes(pool) : nullptr;
    if (!job) {
      pool->work.wait(hold);
      continue;
    }
    size_t stripe = job->next.fetch_add(1);
    if (stripe >= job->count) continue;
    ++pool->busy;
    hold.unlock();
    RunStripe(job, stripe, &scratch);
    hold.lock();
    --pool->busy;
    if (++job->done == job->count) pool->finished.notify_all();
  }
}

// Offers the job to the helpers, starting as many as threads asks for; the caller counts as
// busy from here to Withdraw.
void Offer(Pool* pool, Job* job, int threads) {
  std::lock_guard<std::mutex> hold(pool->lock);
  pool->limit = threads;
  while (pool->helpers < threads - 1) {
    try {
      std::thread(HelperMain, pool, pool->helpers).detach();
    } catch (...) {
      break;  // no more threads: the ones there are will do
    }
    ++pool->helpers;
  }
  ++pool->busy;
  job->link = pool->jobs;
  pool->jobs = job;
  pool->work.notify_all();
}

// Takes the job back once the caller claims no more stripes and waits for the helpers'.
void Withdraw(Pool* pool, Job* job, size_t callerStripes) {
  std::unique_lock<std::mutex> hold(pool->lock);
  --pool->busy;
  for (Job** at = &pool->jobs; *at; at = &(*at)->link) {
    if (*at == job) {
      *at = job->link;
      break;
    }
  }
  if (pool->jobs) pool->work.notify_all();  // a helper held back by busy may start now
  job->done += callerStripes;
  pool->finished.wait(hold, [job] { return job->done == job->count; });
}

uint8_t* Copy(const void* bytes, size_t size) {
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

// One libdeflate call over all the rows, as for a picture of one stripe.
bool CompressWhole(FillRows fill, const void* context, size_t rawBytes, int32_t rows, int level,
                   ZlibPieces* out) {
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(rawBytes));
  if (!raw || !fill(context, 0, rows, raw)) {
    std::free(raw);
    return false;
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  size_t bound = compressor ? libdeflate_zlib_compress_bound(compressor, rawBytes) : 0;
  uint8_t* packed = bound ? static_cast<uint8_t*>(std::malloc(bound)) : nullptr;
  size_t size = packed ? libdeflate_zlib_compress(compressor, raw, rawBytes, packed, bound) : 0;
  std::free(raw);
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

int EncodeThreads() {
  int chosen = threadOverride.load();
  if (chosen > 0) return chosen;
  static const int threads = DefaultThreads();
  return threads;
}

int ThreadsFromSetting(const char* setting, int processors) {
  if (processors < 1) processors = 1;
  if (!setting) return processors;
  char* end = nullptr;
  long value = std::strtol(setting, &end, 10);
  return end != setting && *end == 0 && value >= 1 && value < processors ? int(value) : processors;
}

void SetEncodeThreads(int threads) { threadOverride.store(threads > 0 ? threads : 0); }

int32_t StripeRows(size_t rowBytes) {
  size_t target = PngSettings.stripeBytes;
  size_t rows = rowBytes ? (target + rowBytes - 1) / rowBytes : 1;
  if (rows < 1) rows = 1;
  return rows > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(rows);
}

// Block boundaries of a raw deflate stream, found by decoding its codes without producing
// the bytes they stand for: a table of the codes up to 10 bits, the canonical walk for the
// longer ones (puff's method), no window, no output.
namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads words");

struct Bits {
  const uint8_t* data;
  size_t size;
  size_t next = 0;    // bytes loaded (past the end: zeros)
  uint64_t held = 0;  // loaded bits not yet used, the next one lowest
  int count = 0;

  // At least 56 bits held afterwards.
  void Refill() {
    if (next + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + next, 8);
      held |= word << count;
      next += size_t(63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      held |= uint64_t(next < size ? data[next] : 0) << count;
      ++next;
      count += 8;
    }
  }
  uint32_t Peek(int n) const { return uint32_t(held & ((uint64_t(1) << n) - 1)); }
  void Drop(int n) {
    held >>= n;
    count -= n;
  }
  uint32_t Take(int n) {
    uint32_t value = Peek(n);
    Drop(n);
    return value;
  }
  size_t Position() const { return next * 8 - size_t(count); }
  bool Overrun() const { return next > size + 8; }  // decoding zeros past the end
};

constexpr int FastBits = 10;

struct Code {
  uint16_t fast[1 << FastBits];  // symbol << 4 | length; 0 when the code is longer
  uint16_t count[16];            // codes of each length
  uint16_t sorted[320];          // symbols by length, then value

  // False for a set of lengths no code has (more codes than bits allow).
  bool Build(const uint8_t* lengths, int n) {
    std::memset(count, 0, sizeof count);
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    uint16_t offset[16];
    offset[1] = 0;
    for (int len = 1; len < 15; ++len) offset[len + 1] = uint16_t(offset[len] + count[len]);
    uint16_t code[16];
    code[0] = 0;
    for (int len = 1; len < 16; ++len) code[len] = uint16_t((code[len - 1] + count[len - 1]) << 1);
    std::memset(fast, 0, sizeof fast);
    for (int s = 0; s < n; ++s) {
      int len = lengths[s];
      if (!len) continue;
      sorted[offset[len]++] = uint16_t(s);
      uint32_t c = code[len]++;
      if (len > FastBits) continue;
      uint32_t reversed = 0;  // codes are sent from their top bit
      for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
      for (uint32_t k = reversed; k < (1u << FastBits); k += 1u << len)
        fast[k] = uint16_t(s << 4 | len);
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code. Needs 15 bits held.
  int Decode(Bits* bits) const {
    uint16_t entry = fast[bits->Peek(FastBits)];
    if (entry) {
      bits->Drop(entry & 15);
      return entry >> 4;
    }
    uint32_t held = bits->Peek(15);
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= int(held >> (len - 1)) & 1;
      int n = count[len];
      if (code - first < n) {
        bits->Drop(len);
        return sorted[index + code - first];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Reads the code lengths of a dynamic block's header into its two codes.
bool ReadCodes(Bits* bits, Code* literals, Code* distances) {
  bits->Refill();
  int literalCount = int(bits->Take(5)) + 257;
  int distanceCount = int(bits->Take(5)) + 1;
  int lengthCodes = int(bits->Take(4)) + 4;
  if (literalCount > 286 || distanceCount > 30) return false;
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                        11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t lengths[320] = {};
  for (int i = 0; i < lengthCodes; ++i) {
    bits->Refill();
    lengths[order[i]] = uint8_t(bits->Take(3));
  }
  Code* lengthCode = distances;  // free until the lengths are read
  if (!lengthCode->Build(lengths, 19)) return false;
  std::memset(lengths, 0, 19);
  int total = literalCount + distanceCount;
  for (int i = 0; i < total;) {
    bits->Refill();
    if (bits->Overrun()) return false;
    int symbol = lengthCode->Decode(bits);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    int repeat;
    uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + int(bits->Take(2));
    } else if (symbol == 17) {
      repeat = 3 + int(bits->Take(3));
    } else {
      repeat = 11 + int(bits->Take(7));
    }
    if (i + repeat > total) return false;
    while (repeat--) lengths[i++] = value;
  }
  if (lengths[256] == 0) return false;  // no end code
  return literals->Build(lengths, literalCount) &&
         distances->Build(lengths + literalCount, distanceCount);
}

}  // namespace

bool FindLastBlock(const uint8_t* data, size_t size, size_t* lastBlockBit, size_t* endBit) {
  Bits bits{data, size};
  Code literals, distances;
  for (;;) {
    size_t start = bits.Position();
    bits.Refill();
    bool last = bits.Take(1) != 0;
    int type = int(bits.Take(2));
    if (type == 0) {
      bits.Drop(bits.count & 7);  // to the byte boundary
      bits.Refill();
      uint32_t length = bits.Take(16);
      if ((bits.Take(16) ^ 0xFFFF) != length) return false;
      // Skip the stored bytes: drop what is held, move the load point.
      size_t resume = bits.Position() + size_t(length) * 8;
      if (resume > size * 8) return false;
      bits.next = resume / 8;
      bits.held = 0;
      bits.count = 0;
    } else if (type == 1) {
      uint8_t lengths[320];
      std::memset(lengths, 8, 144);
      std::memset(lengths + 144, 9, 112);
      std::memset(lengths + 256, 7, 24);
      std::memset(lengths + 280, 8, 8);
      std::memset(lengths + 288, 5, 32);
      literals.Build(lengths, 288);
      distances.Build(lengths + 288, 32);
    } else if (type == 2) {
      if (!ReadCodes(&bits, &literals, &distances)) return false;
    } else {
      return false;
    }
    if (type != 0) {
      for (;;) {
        // A length and a distance with their extra bits take at most 48 bits.
        if (bits.count < 48) {
          bits.Refill();
          if (bits.Overrun()) return false;
        }
        int symbol = literals.Decode(&bits);
        if (symbol < 256) {
          if (symbol < 0) return false;
          continue;
        }
        if (symbol == 256) break;
        symbol -= 257;
        if (symbol >= 29) return false;
        bits.Drop(LengthExtra[symbol]);
        int distance = distances.Decode(&bits);
        if (distance < 0 || distance >= 30) return false;
        bits.Drop(DistanceExtra[distance]);
      }
    }
    if (bits.Position() > size * 8) return false;
    if (last) {
      *lastBlockBit = start;
      *endBit = bits.Position();
      return true;
    }
  }
}

bool CompressInStripes(FillRows fill, const void* context, size_t rowBytes, int32_t rows, int level,
                       ZlibPieces* out) {
  int32_t stripeRows = StripeRows(rowBytes);
  size_t count = (size_t(rows) + size_t(stripeRows) - 1) / size_t(stripeRows);
  if (count <= 1) return CompressWhole(fill, context, rowBytes * size_t(rows), rows, level, out);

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
  job.fill = fill;
  job.context = context;
  job.rowBytes = rowBytes;
  job.rows = rows;
  job.stripeRows = stripeRows;
  job.level = level;
  job.count = count;
  job.stripes = stripes;
  int threads = EncodeThreads();
  Pool* pool = threads > 1 ? &ThePool() : nullptr;
  if (pool) Offer(pool, &job, threads);
  {
    Scratch scratch;
    size_t mine = 0;
    for (size_t s; (s = job.next.fetch_add(1)) < count; ++mine) RunStripe(&job, s, &scratch);
    if (pool) Withdraw(pool, &job, mine);
  }

  bool ok = true;
  uint32_t adler = 1;
  for (size_t i = 0; i < count; ++i) {
    ok = ok && stripes[i].ok;
    out->data[i + 1] = stripes[i].data;  // freed with the pieces, whatever happened
    out->size[i + 1] = stripes[i].size;
    out->total += stripes[i].size;
    if (ok) {
      int32_t stripeCount = rows - int32_t(i) * stripeRows;
      if (stripeCount > stripeRows) stripeCount = stripeRows;
      adler = uint32_t(
          adler32_combine(adler, stripes[i].adler, z_off_t(size_t(stripeCount) * rowBytes)));
    }
  }
  std::free(stripes);
  if (!ok) return false;

  // The header libdeflate writes: 32 KB window, the level as a hint, the check bits.
  int hint = level < 2 ? 0 : level < 6 ? 1 : level < 8 ? 2 : 3;
  unsigned header = 0x7800u | unsigned(hint << 6);
  header |= 31 - header % 31;
  uint8_t head[2] = {uint8_t(header >> 8), uint8_t(header)};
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

}  // namespace gdip
