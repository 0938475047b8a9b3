// The raster routine tables. Each routine family (fill rows, fill columns, blit, span) is
// one table indexed by blend mode. The tables start out holding the plain scalar routines,
// the fallback of every entry. Each instruction set lists the routines it provides over
// that fallback (its fast paths); installing a level writes the lists from the lowest level
// up to it, so a wider level's entry replaces a narrower one's and an entry no list names
// stays scalar. At start-up the widest level the CPU supports is installed;
// PLENWICK_SIMD=scalar|sse2|avx2 in the environment caps it (scalar keeps the plain
// routines), and tests switch levels with SelectSimdLevel.
//
// Threads: the tables are written only during static initialisation and by
// SelectSimdLevel, which tests call while no other thread draws; drawing only reads them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/pixel.h"

// Rectangles at least two pixels wide: width pixels of each of rows rows, the row start
// advancing by stride bytes (negative for bottom-up targets). Any width >= 0 works.
using FillRowsRoutine = void (*)(Pixel* first, Pixel colour, int32_t width, int32_t rows,
                                 int32_t stride);
// Rectangles exactly one pixel wide.
using FillColumnRoutine = void (*)(Pixel* first, Pixel colour, int32_t rows, int32_t stride);
// width pixels of each row: destination rows advance by stride bytes, source rows by
// rowLength pixels.
using BlitRoutine = void (*)(Pixel* destination, const Pixel* source, int32_t rowLength,
                             int32_t width, int32_t rows, int32_t stride);
// count pixels from first, in one row.
using SpanRoutine = void (*)(Pixel* first, Pixel colour, uint32_t count);

struct RasterRoutineTables {
  FillRowsRoutine FillRows[Mode::Count];
  FillColumnRoutine FillColumn[Mode::Count];
  BlitRoutine Blit[Mode::Count];
  SpanRoutine Span[Mode::Count];
};
// Index 0 holds the Copy routines too; callers index with EffectiveMode(mode).
extern RasterRoutineTables RasterRoutines;

enum class SimdLevel : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The widest level this CPU (and build) can run.
SimdLevel HighestSimdLevel();
// The level the tables currently hold.
SimdLevel CurrentSimdLevel();
// Refills the tables for level: 1 on success, 0 (tables unchanged) when the CPU or the
// build cannot run it.
int32_t SelectSimdLevel(SimdLevel level);
const char* SimdLevelName(SimdLevel level);
// The level a PLENWICK_SIMD setting asks for ("scalar", "sse2", "avx2"), capped at highest;
// null or an unknown name gives highest.
SimdLevel SimdLevelFromSetting(const char* setting, SimdLevel highest);

// The scalar routines, one instantiation per mode 1..9 (defined with FillRect, BlitPixels
// and DrawSpan).
template <BlendMode M>
void ScalarFillRows(Pixel* first, Pixel colour, int32_t width, int32_t rows, int32_t stride);
template <BlendMode M>
void ScalarFillColumn(Pixel* first, Pixel colour, int32_t rows, int32_t stride);
template <BlendMode M>
void ScalarBlit(Pixel* destination, const Pixel* source, int32_t rowLength, int32_t width,
                int32_t rows, int32_t stride);
template <BlendMode M>
void ScalarSpan(Pixel* first, Pixel colour, uint32_t count);

// One fast path: a routine of one family for one mode (1 to Mode::Count - 1; the Copy
// routine serves index 0 too).
struct RasterFastPath {
  enum class Family : int32_t { FillRows, FillColumn, Blit, Span };
  Family family;
  BlendMode mode;
  union {
    FillRowsRoutine fillRows;
    FillColumnRoutine fillColumn;
    BlitRoutine blit;
    SpanRoutine span;
  };
  constexpr RasterFastPath(BlendMode m, FillRowsRoutine r)
      : family(Family::FillRows), mode(m), fillRows(r) {}
  constexpr RasterFastPath(BlendMode m, FillColumnRoutine r)
      : family(Family::FillColumn), mode(m), fillColumn(r) {}
  constexpr RasterFastPath(BlendMode m, BlitRoutine r) : family(Family::Blit), mode(m), blit(r) {}
  constexpr RasterFastPath(BlendMode m, SpanRoutine r) : family(Family::Span), mode(m), span(r) {}
};

// A level's list, constant-initialised, so start-up can install it from any file's static
// initialiser.
struct RasterFastPaths {
  const RasterFastPath* entries;
  int32_t count;
};

// True when every entry of a list names a mode the tables have.
template <size_t N>
constexpr bool FastPathModesValid(const RasterFastPath (&paths)[N]) {
  for (const RasterFastPath& path : paths)
    if (path.mode < Mode::Copy || path.mode >= Mode::Count) return false;
  return true;
}

// The lists of the SIMD files; built (and PLENWICK_X86_SIMD set) only where the build
// targets x86.
extern const RasterFastPaths Sse2FastPaths;
extern const RasterFastPaths Avx2FastPaths;

// SIMD routines start on a 64-byte boundary: the whole call of a small rectangle is a few
// nanoseconds, and how its short loops fall across the processor's 32- and 64-byte code
// windows otherwise moves it by a quarter whenever an unrelated edit shifts the code.
#define PLENWICK_SIMD_ALIGNED __attribute__((aligned(64)))
// SIMD entry points: 32-bit x86 callers only keep the stack 4-byte aligned, so routines that
// may spill 16-byte vectors realign it on entry.
#if defined(__i386__)
#define PLENWICK_SIMD_ENTRY __attribute__((force_align_arg_pointer)) PLENWICK_SIMD_ALIGNED
#else
#define PLENWICK_SIMD_ENTRY PLENWICK_SIMD_ALIGNED
#endif

// Moves a pixel pointer by a byte stride. Internal linkage, so a SIMD file's copy can never
// stand in for the baseline one.
static inline Pixel* AdvanceBytes(Pixel* p, int32_t bytes) {
  return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(p) + bytes);
}
