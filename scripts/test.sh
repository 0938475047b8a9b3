#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, builds a project of its
# own on the framework both ways (add_subdirectory, installed package), then cross-compiles
# everything for 32-bit Windows (mingw-w64, without compat/), checks the executable and
# runs it under Wine on a virtual screen of its own. Needs no display and no standard input.
# Each build tree is a preset of CMakePresets.json (its folder, build type and options, and
# for the sanitizer runs their labels and settings); this script only names them.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, where set, cap the jobs of a shared
# machine; the tests run one a core otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
tests_at_once=${CTEST_PARALLEL_LEVEL:-$(nproc)}
bash scripts/setup.sh
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -j "$tests_at_once"
# A project of its own on the framework (tests/consumer), with the tree taken in by
# add_subdirectory and with the build installed into a prefix (in build-consumer).
bash tests/consumer/run.sh linux build

# labelled_run <label>: configures the preset of that name, builds the programs of every
# test labelled <label> (plenwick_<label>_programs), runs those tests (the preset picks
# them by label and sets the sanitizer's options), lists what ran by test program's suite
# (so a log shows what the run covered) and how long it all took.
labelled_run() {
  local label=$1 start=$SECONDS
  cmake --preset "$label"
  cmake --build --preset "$label" --target "plenwick_${label}_programs"
  ctest --preset "$label" -j "$tests_at_once"
  ctest --preset "$label" -N |
    sed -n 's/^ *Test *#[0-9]*: \([^./]*\/\)\{0,1\}\([^./]*\)[./].*/\2/p; s/^ *Test *#[0-9]*: \(fuzz_replay_[a-z_]*\)$/\1/p' |
    sort | uniq -c | awk '{printf "%s(%s) ", $2, $1} END {print ""}' | fold -s -w 100 |
    sed "s/^/$label: /"
  echo "$label: took $((SECONDS - start)) s"
}

# Under AddressSanitizer and UndefinedBehaviorSanitizer: every test labelled "sanitize"
# where it is declared (tests/CMakeLists.txt): the codecs, the picture header and load path,
# the corpus run of every fuzz target, the framework (frame buffer, windows, timers,
# surfaces, the SIMD twins at every level, input, sprites, the example on Xvfb) and compat's
# own tests (files, threads, events, text). plenwick_sanitize_programs builds their programs.
labelled_run sanitize

# Under ThreadSanitizer: every test labelled "tsan": the converter's pipeline and the whole
# converter run end to end, the codecs and the PNG writer's threads, and compat's threads,
# events and message queues.
labelled_run tsan

# The Windows build: the same code against the real Windows headers and libraries. Of the
# tests only the Wine run's helper program is built when cross-compiling. Its libdeflate and
# libpng are compiled from Debian's source packages, fetched and checked first (no network:
# it stops here with a message).
bash scripts/fetch_sources.sh
cmake --preset windows
cmake --build --preset windows
# The same consumer for Windows, both ways (in build-windows-consumer; the Wine run runs it).
bash tests/consumer/run.sh windows build-windows
# The portable unit tests as Windows programs: GoogleTest needs the posix thread model's
# C++ runtime, which the program's build leaves out (see cmake/mingw-i686.cmake).
cmake --preset windows-tests
cmake --build --preset windows-tests --target wine_test_base wine_test_render wine_test_disc \
  wine_test_input wine_test_pngwrite wine_test_png_read
bash tests/wine/check_exe.sh build-windows build-windows-tests

# The Windows build under Wine, checked against the Linux build. Wine is installed here
# (about a minute on a fresh machine); where it cannot be, the run is skipped and says so.
if bash scripts/wine_setup.sh; then
  status=0
  bash tests/wine/run.sh build build-windows build-windows-tests || status=$?
  if ((status == 77)); then
    echo "wine: SKIPPED - Wine is not usable here; the Windows build was built but not run"
  elif ((status != 0)); then
    exit "$status"
  fi
else
  echo "wine: SKIPPED - Wine could not be installed here; the Windows build was built but not run"
fi
