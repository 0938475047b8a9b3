// Block boundaries of raw deflate streams, for making stripes non-final (stitch.cpp).
#include "pngwrite/deflate_walk.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace pngwrite {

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
}  // namespace pngwrite
