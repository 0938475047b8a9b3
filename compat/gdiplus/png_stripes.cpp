// The PNG encoder's zlib stream in stripes, on a pool of helper threads.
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
// The walk below, of windows of codes and two stripes in step, then cut the walk to a
// quarter; on the tiles of the 20 large pictures of the converter's test set (1020 MB of
// rows), one thread, one call against stripes in turn: 11.9 s against 12.2 s, the walk
// 0.44 s (the walk of single codes: 2.0 s).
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
// hold a stripe: a stripe kept for walking with the next (Pending) is finished before its
// thread waits or turns to another job. So encodes from any number of threads at once
// cannot deadlock. Helpers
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
#include <memory>
#include <mutex>
#include <new>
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
  return ThreadsFromEnvironment(threads);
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

// Makes the complete raw deflate stream data[0, size), whose last block starts at bit
// lastBlock and ends at bit end, non-final and ends it on a byte boundary with an empty
// stored block; data has room for 5 more bytes. Returns the new size, 0 if the positions
// do not fit the stream.
size_t EndWithoutFinal(uint8_t* data, size_t size, size_t lastBlock, size_t end) {
  if ((end + 7) / 8 != size) return 0;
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

// Filters and compresses one stripe into its entry. True when the stripe is finished: the
// last one (it ends the stream as libdeflate made it) or one that failed; false when it
// waits to be made non-final by EndStripes.
bool CompressStripe(Job* job, size_t index, Scratch* scratch) {
  Stripe& stripe = job->stripes[index];
  int32_t first = int32_t(index) * job->stripeRows;
  int32_t count = job->rows - first < job->stripeRows ? job->rows - first : job->stripeRows;
  size_t bytes = size_t(count) * job->rowBytes;
  if (!scratch->Prepare(bytes, job->level) || !job->fill(job->context, first, count, scratch->rows))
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
  stripe.data = packed;
  stripe.size = size;
  stripe.adler = libdeflate_adler32(1, scratch->rows, bytes);
  stripe.ok = index + 1 == job->count;
  return stripe.ok;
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
    if (!size) continue;  // ok stays false; the data is freed with the pieces
    void* shrunk = std::realloc(stripe.data, size);
    if (shrunk) stripe.data = static_cast<uint8_t*>(shrunk);
    stripe.size = size;
    stripe.ok = true;
  }
}

// The stripe a thread compressed and has not made non-final yet: it waits for the thread's
// next stripe of the same job, so that the two are walked together.
struct Pending {
  Job* job = nullptr;
  size_t index = 0;
};

// Compresses stripe index of job on this thread; returns how many stripes that finished
// (0 to 2).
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

// Finishes the pending stripe alone; returns how many stripes that finished.
size_t EndPending(Pending* pending) {
  if (!pending->job) return 0;
  EndStripes(&pending->job->stripes[pending->index], nullptr);
  *pending = {};
  return 1;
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
  Pending pending;
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    Job* job = index < pool->limit - 1 && pool->busy < pool->limit ? JobWithStripes(pool) : nullptr;
    if (pending.job && pending.job != job) {
      // Its pair will not come from this job: finish it before anything else.
      Job* owner = pending.job;
      ++pool->busy;
      hold.unlock();
      size_t finished = EndPending(&pending);
      hold.lock();
      --pool->busy;
      if ((owner->done += finished) == owner->count) pool->finished.notify_all();
      continue;
    }
    if (!job) {
      pool->work.wait(hold);
      continue;
    }
    size_t stripe = job->next.fetch_add(1);
    if (stripe >= job->count) continue;
    ++pool->busy;
    hold.unlock();
    size_t finished = RunStripe(job, stripe, &scratch, &pending);
    hold.lock();
    --pool->busy;
    if ((job->done += finished) == job->count) pool->finished.notify_all();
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

void SetEncodeThreads(int threads) { threadOverride.store(threads > 0 ? threads : 0); }

int32_t StripeRows(size_t rowBytes) {
  size_t target = PngSettings.stripeBytes;
  size_t rows = rowBytes ? (target + rowBytes - 1) / rowBytes : 1;
  if (rows < 1) rows = 1;
  return rows > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(rows);
}

// Block boundaries of raw deflate streams, found by decoding their codes without producing
// the bytes they stand for: no window, no output, and only the number of extra bits of a
// length or distance, never their value.
//
// Each block's two codes become two tables of TableBits-bit windows, one for where a
// literal or length comes next, one for where a distance does. An entry holds every whole
// code its window starts with (two or three literals, a length and its distance, ...), its
// extra bits included, as the number of bits to skip and the table of what follows; a code
// longer than the window is read the canonical way (puff's method). The walk is then one
// lookup and one shift a step, a chain of dependent loads that leaves most of a core idle:
// two streams walked in step run in little more than the time of one.
//
// Measured on the 1905 stripes but the last of the 20 large tiles (1020 MB of rows, 304 MB
// of deflate), one thread: zlib's inflate about 4 s; a 10-bit table of single codes 1.96 s;
// windows of 12 bits 0.65 s (11: 0.69 s, 13: 0.77 s, 14: 0.93 s, the tables leave the
// first-level cache); two streams in step 0.41 s. libdeflate's level 6 makes about two
// blocks of a 512 KB stripe, so building the tables costs nothing to speak of.
namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads words");

struct Bits {
  const uint8_t* data;
  size_t size;
  size_t next = 0;    // bytes loaded (past the end: zeros)
  uint64_t held = 0;  // loaded bits not yet used, the next one lowest
  int count = 0;

  // At least 56 bits held afterwards; false once the reading runs more than 8 bytes past
  // the end (decoding zeros).
  bool Refill() {
    if (next + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + next, 8);
      held |= word << count;
      next += size_t(63 - count) >> 3;
      count |= 56;
      return true;
    }
    while (count <= 56) {
      held |= uint64_t(next < size ? data[next] : 0) << count;
      ++next;
      count += 8;
    }
    return next <= size + 8;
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
};

constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A canonical code: the symbols by length, and each symbol's code as sent (reversed).
struct Code {
  uint16_t count[16];  // codes of each length
  uint16_t sorted[320];
  uint16_t reversed[320];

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
    for (int s = 0; s < n; ++s) {
      int len = lengths[s];
      if (!len) continue;
      sorted[offset[len]++] = uint16_t(s);
      uint32_t c = code[len]++;
      uint32_t r = 0;  // codes are sent from their top bit
      for (int i = 0; i < len; ++i) r |= ((c >> i) & 1u) << (len - 1 - i);
      reversed[s] = uint16_t(r);
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code. Needs 15 bits held.
  int Decode(Bits* bits) const {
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

constexpr int TableBits = 12;
constexpr uint32_t TableMask = (1u << TableBits) - 1;
// A table entry: bits 0-5 the bits to skip (at most TableBits + 13), then flags. The
// distance table follows the literal one, NextDistance bytes on.
constexpr uint16_t EndOfBlock = 1 << 6;  // the window ends the block, its end code skipped
constexpr uint16_t Long = 1 << 7;        // the next code is longer than the window; skip 0
constexpr uint16_t NextDistance = uint16_t(2u << TableBits);

// What comes after symbol s in state 0 (a literal or length) or 1 (a distance).
int ExtraBits(int state, int s) {
  if (state == 0) return s > 256 && s < 286 ? LengthExtra[s - 257] : 0;
  return s < 30 ? DistanceExtra[s] : 0;
}
bool Valid(int state, int s) { return state == 0 ? s < 286 : s < 30; }

struct Tables {
  uint16_t table[2][1 << TableBits];
  const Code* codes[2];
  int shortest[2];  // bits of the shortest code

  void Fill(uint16_t* t, uint32_t prefix, int used, uint16_t entry) {
    for (uint32_t k = prefix; k < (1u << TableBits); k += 1u << used) t[k] = entry;
  }
  // The windows of t that start with the used bits of prefix and go on in state.
  void Node(uint16_t* t, uint32_t prefix, int used, int state) {
    uint16_t next = state ? NextDistance : 0;
    // Where no whole code fits: skip what was read, or at the start read the long way.
    Fill(t, prefix, used, uint16_t(used ? used | next : Long | next));
    const Code& code = *codes[state];
    int index = 0;
    for (int len = 1; len <= TableBits - used; index += code.count[len++]) {
      for (int k = 0; k < code.count[len]; ++k) {
        int s = code.sorted[index + k];
        if (!Valid(state, s)) continue;  // left to the long way, which refuses it
        uint32_t base = prefix | uint32_t(code.reversed[s]) << used;
        int after = used + len;
        if (state == 0 && s == 256) {
          Fill(t, base, after, uint16_t(EndOfBlock | after));
          continue;
        }
        int then = state == 0 && s > 256 ? 1 : 0;
        int skip = after + ExtraBits(state, s);
        if (skip + shortest[then] > TableBits) {
          Fill(t, base, after, uint16_t(skip | (then ? NextDistance : 0)));
          continue;
        }
        for (uint32_t v = 0; v < (1u << ExtraBits(state, s)); ++v)
          Node(t, base | v << after, skip, then);
      }
    }
  }
  void Build(const Code* literals, const Code* distances) {
    codes[0] = literals;
    codes[1] = distances;
    for (int st = 0; st < 2; ++st) {
      shortest[st] = 16;
      for (int len = 15; len >= 1; --len)
        if (codes[st]->count[len]) shortest[st] = len;
    }
    Node(table[0], 0, 0, 0);
    Node(table[1], 0, 0, 1);
  }
};

// Reads the code lengths of a dynamic block's header into its two codes.
bool ReadCodes(Bits* bits, Code* literals, Code* distances) {
  bits->Refill();
  int literalCount = int(bits->Take(5)) + 257;
  int distanceCount = int(bits->Take(5)) + 1;
  int lengthCodes = int(bits->Take(4)) + 4;
  if (literalCount > 286 || distanceCount > 30) return false;
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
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
    if (!bits->Refill()) return false;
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

// One stream being walked.
struct Stream {
  Bits bits;
  Code literals, distances;
  Tables tables;
  const uint16_t* table = nullptr;  // of the next code, inside a block
  size_t blockStart = 0;
  bool last = false;
  int status = 1;  // 1 inside a block of codes, 0 done, -1 unreadable
  size_t lastBlockBit = 0, endBit = 0;
  Stream(const uint8_t* data, size_t size) : bits{data, size} {}

  const uint16_t* First() const { return tables.table[0]; }
  const uint16_t* After(uint32_t entry) const {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(First()) +
                                             (entry & NextDistance));
  }

  // At a block boundary: reads headers, skipping stored blocks, until a block of codes
  // begins or the stream ends; sets status.
  void Begin() {
    for (;;) {
      if (bits.Position() > bits.size * 8) {
        status = -1;
        return;
      }
      if (last) {
        lastBlockBit = blockStart;
        endBit = bits.Position();
        status = 0;
        return;
      }
      blockStart = bits.Position();
      bits.Refill();
      last = bits.Take(1) != 0;
      int type = int(bits.Take(2));
      if (type == 0) {
        bits.Drop(bits.count & 7);  // to the byte boundary
        bits.Refill();
        uint32_t length = bits.Take(16);
        if ((bits.Take(16) ^ 0xFFFF) != length) {
          status = -1;
          return;
        }
        // Skip the stored bytes: drop what is held, move the load point.
        size_t resume = bits.Position() + size_t(length) * 8;
        if (resume > bits.size * 8) {
          status = -1;
          return;
        }
        bits.next = resume / 8;
        bits.held = 0;
        bits.count = 0;
        continue;
      }
      if (type == 1) {
        uint8_t lengths[320];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 32);
        literals.Build(lengths, 288);
        distances.Build(lengths + 288, 32);
      } else if (type != 2 || !ReadCodes(&bits, &literals, &distances)) {
        status = -1;
        return;
      }
      tables.Build(&literals, &distances);
      table = First();
      status = 1;
      return;
    }
  }

  // Goes on from entry (0 for none) where the fast loops below stopped: a long code, the
  // end of the block, or the last 8 bytes of the data, which are read here with careful
  // loads. Returns with status 1 when the fast loops may go on.
  void Resolve(uint32_t entry) {
    for (;;) {
      if (entry & EndOfBlock) {
        Begin();
        if (status != 1) return;
      } else if (entry & Long) {
        int state = (entry & NextDistance) ? 1 : 0;
        const Code& code = state ? distances : literals;
        int s = bits.Refill() ? code.Decode(&bits) : -1;
        if (s < 0 || !Valid(state, s)) {
          status = -1;
          return;
        }
        if (state == 0 && s == 256) {
          Begin();
          if (status != 1) return;
        } else {
          bits.Drop(ExtraBits(state, s));
          table = First() + (state == 0 && s > 256 ? 1 << TableBits : 0);
        }
      }
      if (bits.next + 8 <= bits.size) return;
      if (!bits.Refill()) {
        status = -1;
        return;
      }
      entry = table[bits.held & TableMask];
      bits.Drop(int(entry & 63));
      table = After(entry);
      if (!(entry & (EndOfBlock | Long))) entry = 0;
    }
  }
};

// A stream's reading state in registers, for the fast loops: loads of 8 bytes, and entries
// that are neither long codes nor the end of a block.
struct Lane {
  const uint8_t* data;
  size_t next;
  size_t fastLimit;  // whole words may be loaded while next < fastLimit
  uint64_t held;
  uint32_t count;  // bits held, in the low 6 bits; the bits above them are not used
  const uint16_t* first;
  const uint16_t* table;

  explicit Lane(const Stream& s)
      : data(s.bits.data),
        next(s.bits.next),
        fastLimit(s.bits.size >= 8 ? s.bits.size - 7 : 0),
        held(s.bits.held),
        count(uint32_t(s.bits.count)),
        first(s.First()),
        table(s.table) {}
  void Save(Stream* s) const {
    s->bits.next = next;
    s->bits.held = held;
    s->bits.count = int(count & 63);
    s->table = table;
  }
  bool Refill() {
    if (next >= fastLimit) return false;
    uint64_t word;
    std::memcpy(&word, data + next, 8);
    held |= word << (count & 63);
    next += (63 - (count & 63)) >> 3;
    count |= 56;
    return true;
  }
  // One entry; false when it needs Resolve, with *entry set.
  bool Step(uint32_t* entry) {
    uint32_t e = table[held & TableMask];
    *entry = e;
    held >>= (e & 63);
    count -= e;  // the flags only touch the unused bits
    table = reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(first) +
                                              (e & NextDistance));
    return !(e & (EndOfBlock | Long));
  }
};

// Two entries a refill: 56 bits hold two of at most 25.
static_assert(2 * (TableBits + 13) <= 56);

void WalkOne(Stream* s) {
  while (s->status == 1) {
    Lane a(*s);
    uint32_t e = 0;
    while (a.Refill() && a.Step(&e) && a.Step(&e)) e = 0;
    a.Save(s);
    s->Resolve(e & (EndOfBlock | Long) ? e : 0);
  }
}

// Two streams in step: the lookups of one run while the other's wait.
void WalkTwo(Stream* s, Stream* t) {
  while (s->status == 1 && t->status == 1) {
    Lane a(*s), b(*t);
    uint32_t ea = 0, eb = 0;
    for (;;) {
      if (!a.Refill() || !b.Refill()) break;
      if (!a.Step(&ea) || !b.Step(&eb) || !a.Step(&ea) || !b.Step(&eb)) break;
      ea = eb = 0;
    }
    a.Save(s);
    b.Save(t);
    // Whichever stopped goes on alone for a moment; the other stopped between entries.
    bool stopA = ea & (EndOfBlock | Long), stopB = eb & (EndOfBlock | Long);
    if (stopA || (!stopB && a.next >= a.fastLimit))
      s->Resolve(stopA ? ea : 0);
    else
      t->Resolve(stopB ? eb : 0);
  }
  WalkOne(s);
  WalkOne(t);
}

}  // namespace

bool FindLastBlock(const uint8_t* data, size_t size, size_t* lastBlockBit, size_t* endBit) {
  std::unique_ptr<Stream> s(new (std::nothrow) Stream(data, size));
  if (!s) return false;
  s->Begin();
  WalkOne(s.get());
  if (s->status != 0) return false;
  *lastBlockBit = s->lastBlockBit;
  *endBit = s->endBit;
  return true;
}

void FindLastBlockOfTwo(const uint8_t* const data[2], const size_t size[2], size_t lastBlockBit[2],
                        size_t endBit[2], bool found[2]) {
  std::unique_ptr<Stream> s(new (std::nothrow) Stream(data[0], size[0]));
  std::unique_ptr<Stream> t(new (std::nothrow) Stream(data[1], size[1]));
  if (s && t) {
    s->Begin();
    t->Begin();
    WalkTwo(s.get(), t.get());
  }
  Stream* both[2] = {s.get(), t.get()};
  for (int i = 0; i < 2; ++i) {
    found[i] = both[i] && both[i]->status == 0;
    lastBlockBit[i] = found[i] ? both[i]->lastBlockBit : 0;
    endBit[i] = found[i] ? both[i]->endBit : 0;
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
    Pending pending;
    size_t mine = 0;
    for (size_t s; (s = job.next.fetch_add(1)) < count;)
      mine += RunStripe(&job, s, &scratch, &pending);
    mine += EndPending(&pending);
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
