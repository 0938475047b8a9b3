// The raster routine tables. Each routine family (fill rows, fill columns, blit, span) is
// one table indexed by blend mode. The tables start out holding the plain scalar routines;
// at start-up the widest instruction set the CPU supports overwrites the entries it has
// faster versions of. PLENWICK_SIMD=scalar|sse2|avx2 in the environment caps the level
// (scalar forces the plain routines), and tests switch levels with SelectSimdLevel.
//
// Threads: the tables are written only during static initialisation and by
// SelectSimdLevel, which tests call while no other thread draws; drawing only reads them.
#pragma once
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

// Each SIMD file fills in the entries it has; built (and PLENWICK_X86_SIMD set) only where
// the build targets x86.
void InstallSse2Routines(RasterRoutineTables& tables);
void InstallAvx2Routines(RasterRoutineTables& tables);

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
