#include "render/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The build defines PLENWICK_X86_SIMD only where it compiles the SIMD files; the processor
// test keeps a misconfigured build on another architecture to the scalar tables.
#if defined(PLENWICK_X86_SIMD) && (defined(__x86_64__) || defined(__i386__))
#define PLENWICK_HAVE_X86_SIMD 1
#else
#define PLENWICK_HAVE_X86_SIMD 0
#endif

namespace {
// M is every table index in order: index 0 (Copy), then the modes by number.
template <BlendMode... M>
constexpr RasterRoutineTables ScalarTables() {
  return {
      {&ScalarFillRows<M>...}, {&ScalarFillColumn<M>...}, {&ScalarBlit<M>...}, {&ScalarSpan<M>...}};
}
#define PLENWICK_MODE_ARGUMENT(name, number, lanes) , Mode::name
constexpr RasterRoutineTables Scalar =
    ScalarTables<Mode::Copy PLENWICK_BLEND_MODES(PLENWICK_MODE_ARGUMENT)>();
#undef PLENWICK_MODE_ARGUMENT

SimdLevel Current = SimdLevel::Scalar;

void Put(RasterRoutineTables& tables, BlendMode mode, const RasterFastPath& path) {
  switch (path.family) {
    case RasterFastPath::Family::FillRows: tables.FillRows[mode] = path.fillRows; break;
    case RasterFastPath::Family::FillColumn: tables.FillColumn[mode] = path.fillColumn; break;
    case RasterFastPath::Family::Blit: tables.Blit[mode] = path.blit; break;
    case RasterFastPath::Family::Span: tables.Span[mode] = path.span; break;
  }
}

[[maybe_unused]] void Install(const RasterFastPaths& paths, RasterRoutineTables& tables) {
  for (int32_t i = 0; i < paths.count; ++i) {
    const RasterFastPath& path = paths.entries[i];
    Put(tables, path.mode, path);
    // Index 0 is never selected (callers use EffectiveMode) but holds Copy like the rest.
    if (path.mode == Mode::Copy) Put(tables, 0, path);
  }
}

SimdLevel DetectLevel() {
#if PLENWICK_HAVE_X86_SIMD
  __builtin_cpu_init();
  // libgcc reports avx2 only when the operating system also saves the wide registers.
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
#endif
  return SimdLevel::Scalar;
}

// Constant-initialised with the scalar routines, so drawing from another file's static
// initialiser before this one runs is still correct, only slower.
[[maybe_unused]] const int32_t Installed =
    SelectSimdLevel(SimdLevelFromSetting(std::getenv("PLENWICK_SIMD"), HighestSimdLevel()));
}  // namespace

RasterRoutineTables RasterRoutines = Scalar;

SimdLevel HighestSimdLevel() {
  static const SimdLevel level = DetectLevel();
  return level;
}

SimdLevel CurrentSimdLevel() { return Current; }

int32_t SelectSimdLevel(SimdLevel level) {
  if (level > HighestSimdLevel()) return 0;
  RasterRoutineTables tables = Scalar;
#if PLENWICK_HAVE_X86_SIMD
  // From the fallback up: each level's entries replace those of the levels below.
  if (level >= SimdLevel::Sse2) Install(Sse2FastPaths, tables);
  if (level >= SimdLevel::Avx2) Install(Avx2FastPaths, tables);
#endif
  RasterRoutines = tables;
  Current = level;
  return 1;
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Sse2: return "sse2";
    case SimdLevel::Avx2: return "avx2";
    default: return "scalar";
  }
}

SimdLevel SimdLevelFromSetting(const char* setting, SimdLevel highest) {
  if (!setting) return highest;
  for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2})
    if (std::strcmp(setting, SimdLevelName(level)) == 0) return level < highest ? level : highest;
  return highest;
}
