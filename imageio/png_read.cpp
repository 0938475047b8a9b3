#include "imageio/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/memory.h"
#include "base/picture_size.h"
#include "base/png_chunks.h"

// libpng reports every error by calling FailDecode, which jumps back to the setjmp in
// DecodeRows. Nothing between that setjmp and the jump (DecodeRows itself, libpng's frames,
// the callbacks below) holds an object with a destructor: everything that must be freed
// lives in the ReadState the caller owns, and is freed by the caller whichever way
// DecodeRows returned.

namespace {

// The chunks a tile keeps
// ----------------------
// The walk of the chunk list notes each chunk of a kind a tile keeps (Candidate), where
// the format allows it (colour chunks and sBIT before PLTE and IDAT, pHYs before IDAT, text
// anywhere) and of the length the format gives its kind. Whether the image library kept it
// is then seen while it decodes: the library reads the file strictly in order, one chunk
// after another, so when it reads the header of a candidate the chunks before are done
// (its state is noted), and when it reads past the candidate's end the candidate's own
// handling is done (what changed is judged). Nothing is read or decompressed twice: the
// library's own checks decide (libpng 1.6.39 on both systems), which are these:
// - text it cannot read (a bad keyword, a bad stream, no room left in its cache) and any
//   chunk with a bad CRC are not kept;
// - the colour description (iCCP, sRGB, gAMA, cHRM) is taken as the library holds it when
//   the image data begins, from its record's flags (its getters read values it has given
//   up): a profile it refuses (a bad zlib stream, a wrong length, a bad header or tag
//   table, a grey profile on a colour picture or the reverse), an iCCP or sRGB after an
//   sRGB, a second gAMA or cHRM make it drop the whole description, and so does the tile;
//   a gAMA or cHRM that contradicts an sRGB gives way to sRGB's values, so the chunk is
//   not kept: a colour chunk is kept only while the library still describes what it says;
// - an sRGB after an iCCP the library keeps beside the profile; PNG allows one of them,
//   and the tile keeps the profile, which is what viewers that know both use;
// - pHYs and sBIT: the first one counts, later ones are ignored (the library's choice);
// - cICP, which this library does not know: the first one (as later versions of it take
//   it) whose matrix is 0, the only one PNG allows for RGB, and whose range flag is 0 or 1.
// A tile is RGB or palette, 8 bits a sample: a grey picture's profile (grey) does not
// describe it, nor an sBIT other than three values of 1 to 8.
enum class Carried : uint8_t { iCCP, sRGB, gAMA, cHRM, cICP, pHYs, sBIT, Text };

struct Candidate {
  size_t offset = 0;    // of its length field in the file
  uint32_t length = 0;  // of its data
  Carried kind = Carried::Text;
  bool started = false;   // the library has read its header
  bool accepted = false;  // the library kept it
  bool holds = false;     // colour: the library still held it when the image data began
  bool Colour() const {
    return kind == Carried::iCCP || kind == Carried::sRGB || kind == Carried::gAMA ||
           kind == Carried::cHRM;
  }
  bool Kept() const { return Colour() ? holds : accepted; }
  bool validBefore = false;
  int textBefore = 0;
  const uint8_t* Data(const uint8_t* file) const { return file + offset + 8; }
  size_t End() const { return offset + 12 + size_t(length); }
};

// The kind of a chunk a tile keeps, by its type and length, where the file has put it;
// false for every other chunk.
bool CarriedKind(const uint8_t* chunk, uint32_t length, bool afterPalette, bool afterData,
                 Carried* kind) {
  struct Rule {
    char type[5];
    Carried kind;
    uint32_t length;  // 0: any
    bool beforePalette;
  };
  static const Rule rules[] = {
      {"iCCP", Carried::iCCP, 0, true},  {"sRGB", Carried::sRGB, 1, true},
      {"gAMA", Carried::gAMA, 4, true},  {"cHRM", Carried::cHRM, 32, true},
      {"cICP", Carried::cICP, 4, true},  {"sBIT", Carried::sBIT, 3, true},
      {"pHYs", Carried::pHYs, 9, false}, {"tEXt", Carried::Text, 0, false},
      {"zTXt", Carried::Text, 0, false}, {"iTXt", Carried::Text, 0, false},
  };
  for (const Rule& rule : rules) {
    if (std::memcmp(chunk + 4, rule.type, 4) != 0) continue;
    if (rule.length && length != rule.length) return false;
    const bool text = rule.kind == Carried::Text;
    if (!text && (afterData || (rule.beforePalette && afterPalette))) return false;
    *kind = rule.kind;
    return true;
  }
  return false;
}

png_uint_32 ValidFlag(Carried kind) {
  switch (kind) {
    case Carried::iCCP: return PNG_INFO_iCCP;
    case Carried::sRGB: return PNG_INFO_sRGB;
    case Carried::gAMA: return PNG_INFO_gAMA;
    case Carried::cHRM: return PNG_INFO_cHRM;
    case Carried::pHYs: return PNG_INFO_pHYs;
    case Carried::sBIT: return PNG_INFO_sBIT;
    case Carried::cICP:
    case Carried::Text: break;
  }
  return 0;
}

// Whether the library's colour description holds what the chunk says (gAMA, cHRM, sRGB:
// their values; iCCP: a profile; the others are not part of it).
bool ColourHolds(png_structp png, png_infop info, const Candidate& c, const uint8_t* file) {
  const uint8_t* d = c.Data(file);
  // The getters read the values whatever became of them; the record's flags say whether
  // the library still holds them (it clears them all when the description is invalid).
  const png_uint_32 flag = ValidFlag(c.kind);
  if (flag && !png_get_valid(png, info, flag)) return false;
  switch (c.kind) {
    case Carried::gAMA: {
      png_fixed_point gamma = 0;
      return png_get_gAMA_fixed(png, info, &gamma) && gamma == png_fixed_point(PngBigEndian(d));
    }
    case Carried::cHRM: {
      png_fixed_point v[8] = {};
      if (!png_get_cHRM_fixed(png, info, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]))
        return false;
      for (int i = 0; i < 8; ++i)
        if (v[i] != png_fixed_point(PngBigEndian(d + 4 * i))) return false;
      return true;
    }
    case Carried::sRGB: {
      int intent = -1;
      return png_get_sRGB(png, info, &intent) && intent == d[0];
    }
    case Carried::iCCP: return png_get_valid(png, info, PNG_INFO_iCCP) != 0;
    default: return true;
  }
}

// What the decoder holds, outside the frame setjmp returns to.
struct ReadState {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  bool outOfMemory = false;  // an allocation failed: a want of memory, not a damaged file
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  PngPixels pixels;
  PictureSizeRule rule = nullptr;
  PngReadStatus status = PngReadStatus::Damaged;  // what a jump out of libpng means
  int64_t width = 0, height = 0;
  // The chunks a tile may keep, in file order (empty when not asked for), and the first of
  // them the library has not finished.
  std::vector<Candidate> candidates;
  size_t judged = 0;
  bool firstcICP = true;
  int colourType = 0;  // the file's, before the transforms
};

// The library is about to read at state->position: every candidate that ends there or
// before is done with, and the one that starts there is about to be read.
void Observe(ReadState* state) {
  for (; state->judged < state->candidates.size(); ++state->judged) {
    Candidate& c = state->candidates[state->judged];
    if (!c.started) {
      if (state->position < c.offset) return;
      if (state->position > c.offset) continue;  // never read from its start: not judged
      c.started = true;
      c.textBefore = png_get_text(state->png, state->info, nullptr, nullptr);
      c.validBefore = png_get_valid(state->png, state->info, ValidFlag(c.kind)) != 0;
      return;
    }
    if (state->position < c.End()) return;
    const png_uint_32 valid = png_get_valid(state->png, state->info, ValidFlag(c.kind));
    switch (c.kind) {
      case Carried::Text:
        c.accepted = png_get_text(state->png, state->info, nullptr, nullptr) == c.textBefore + 1;
        break;
      case Carried::iCCP:
      case Carried::sRGB:
        c.accepted =
            !c.validBefore && valid && ColourHolds(state->png, state->info, c, state->data);
        break;
      case Carried::gAMA:
      case Carried::cHRM:
        // The value the library holds now is the chunk's: it took it (an earlier sRGB may
        // already have set the same one).
        c.accepted = ColourHolds(state->png, state->info, c, state->data);
        break;
      case Carried::pHYs:
      case Carried::sBIT: c.accepted = !c.validBefore && valid; break;
      case Carried::cICP: {
        const uint8_t* d = c.Data(state->data);
        c.accepted = state->firstcICP && d[2] == 0 && d[3] <= 1;
        state->firstcICP = false;
        break;
      }
    }
  }
}

ReadState* StateOf(png_structp png) { return static_cast<ReadState*>(png_get_io_ptr(png)); }

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  ReadState* state = StateOf(png);
  Observe(state);
  if (count > state->size - state->position) png_error(png, "truncated");
  std::memcpy(out, state->data + state->position, count);
  state->position += count;
}

[[noreturn]] void FailDecode(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// libpng's own buffers, through hooks that remember a failure: libpng then reports an
// error like any other, and the flag tells the two apart.
png_voidp Allocate(png_structp png, png_alloc_size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) static_cast<ReadState*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}
void Release(png_structp, png_voidp block) { std::free(block); }

// Returns with state->status set; a jump out of libpng leaves the status it had, Damaged
// (or NoMemory, told by the flag).
void DecodeRows(ReadState* state) {
  png_structp png = state->png;
  png_infop info = state->info;
  if (setjmp(png_jmpbuf(png))) return;
  png_set_read_fn(png, state, ReadFromMemory);
  png_set_user_limits(png, png_uint_32(MaxPictureSide), png_uint_32(MaxPictureSide));
  png_set_chunk_malloc_max(png, MaxPngChunkBytes);
  // Text, palettes and profiles are held in memory until the end: bound how many.
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);
  // The colour description is complete once the image data begins (a colour chunk after it
  // is out of place); it is taken now, before the transforms touch the record.
  state->colourType = png_get_color_type(png, info);
  for (Candidate& c : state->candidates)
    c.holds = c.Colour() && c.accepted && ColourHolds(png, info, c, state->data);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  state->width = width;
  state->height = height;
  if (state->rule && !state->rule(width, height)) {
    state->status = PngReadStatus::TooLarge;
    return;
  }
  if (!PictureSizeAllowed(width, height)) return;  // damaged, as the image library says
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  // The image library's transforms, in its order, so both give the same pixels.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return;

  // At most 2^28 pixels (checked above): the block's 4 bytes a pixel fit 32 bits.
  state->pixels.Pixels = static_cast<Pixel*>(
      AllocAlignedQuiet(uint32_t(width * height * 4), 16, BlockFill::Undefined));
  state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!state->pixels.Pixels || !state->rows) {
    state->outOfMemory = true;
    return;
  }
  state->pixels.Width = int32_t(width);
  state->pixels.Height = int32_t(height);
  for (png_uint_32 y = 0; y < height; ++y)
    state->rows[y] = reinterpret_cast<png_bytep>(state->pixels.Pixels + size_t(y) * width);
  png_read_image(png, state->rows);
  // Reads the rest of the file: damage after the last row (a bad checksum, a cut end) is
  // a damaged file too.
  // Given the picture's own record, so that text after the image data is kept as the text
  // before it is (the chunks a tile keeps are judged by what the record holds).
  png_read_end(png, info);
  state->status = PngReadStatus::Ok;
}

}  // namespace

namespace {

// Notes the chunks a tile may keep while the chunk list is walked; false when the walk
// finds the file damaged. May throw std::bad_alloc.
bool FindCandidates(ReadState* state, PngCarriedChunks* carried) {
  bool afterPalette = false, afterData = false;
  return WalkPngChunks(state->data, state->size, [&](const uint8_t* chunk, uint32_t length) {
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) afterData = true;
    if (std::memcmp(chunk + 4, "PLTE", 4) == 0) afterPalette = true;
    Candidate c;
    if (!CarriedKind(chunk, length, afterPalette, afterData, &c.kind)) return;
    if (length > MaxCarriedChunkBytes) {
      carried->droppedLarge = true;
      return;
    }
    c.offset = size_t(chunk - state->data);
    c.length = length;
    state->candidates.push_back(c);
  });
}

// The chunks a tile keeps of a file that decoded: the candidates the library kept, whose
// colour description still held at the image data, that fit the tile, with their CRC
// right. May throw std::bad_alloc.
void KeepCarried(const ReadState& state, PngCarriedChunks* carried) {
  const bool colour = (state.colourType & PNG_COLOR_MASK_COLOR) != 0;
  // The library keeps an sRGB after an iCCP (not one before it): the tile keeps the one
  // profile, which is what a viewer that knows both uses, and no second description.
  bool profile = false;
  for (const Candidate& c : state.candidates) profile |= c.kind == Carried::iCCP && c.Kept();
  for (const Candidate& c : state.candidates) {
    if (!c.Kept()) continue;
    const uint8_t* d = c.Data(state.data);
    if (c.kind == Carried::iCCP && !colour) continue;  // a grey profile
    if (c.kind == Carried::sRGB && profile) continue;
    if (c.kind == Carried::sBIT && (d[0] - 1u > 7u || d[1] - 1u > 7u || d[2] - 1u > 7u)) continue;
    const uint8_t* chunk = state.data + c.offset;
    if (!PngChunkCrcHolds(chunk, c.length)) continue;
    carried->bytes.insert(carried->bytes.end(), chunk, chunk + 12 + size_t(c.length));
  }
}

}  // namespace

PngReadStatus ReadPng(const uint8_t* data, size_t size, PictureSizeRule rule, PngPixels* out,
                      int64_t* width, int64_t* height, PngCarriedChunks* carried) {
  *out = PngPixels{};
  if (carried) *carried = PngCarriedChunks{};
  if (!StartsWithPngSignature(data, size)) return PngReadStatus::Damaged;
  ReadState state;
  state.data = data;
  state.size = size;
  state.rule = rule;
  PngCarriedChunks found;
  try {
    if (carried ? !FindCandidates(&state, &found) : !PngChunkLengthsHold(data, size))
      return PngReadStatus::Damaged;
  } catch (const std::bad_alloc&) {
    return PngReadStatus::NoMemory;
  }
  state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, FailDecode, IgnoreWarning,
                                       &state, Allocate, Release);
  if (!state.png) return PngReadStatus::NoMemory;
  state.info = png_create_info_struct(state.png);
  if (state.info)
    DecodeRows(&state);
  else
    state.outOfMemory = true;
  if (state.status == PngReadStatus::Ok && carried) {
    try {
      KeepCarried(state, &found);
      *carried = std::move(found);
    } catch (const std::bad_alloc&) {
      state.status = PngReadStatus::NoMemory;
    }
  }
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  std::free(state.rows);
  if (state.status != PngReadStatus::Ok && state.outOfMemory)
    state.status = PngReadStatus::NoMemory;
  if (state.status != PngReadStatus::Ok) {
    FreeAligned(state.pixels.Pixels);
    state.pixels = PngPixels{};
  }
  if (width) *width = state.width;
  if (height) *height = state.height;
  *out = state.pixels;
  return state.status;
}
