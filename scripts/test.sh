#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, builds a project of its
# own on the framework both ways (add_subdirectory, installed package), then cross-compiles
# everything for 32-bit Windows (mingw-w64, without compat/), checks the executable and
# runs it under Wine on a virtual screen of its own. Needs no display and no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"
# A project of its own on the framework (tests/consumer), with the tree taken in by
# add_subdirectory and with the build installed into a prefix (in build-consumer).
bash tests/consumer/run.sh linux build

# The picture decoders under AddressSanitizer and UndefinedBehaviorSanitizer: the codec
# tests and the corpus run of every fuzz target (damaged files kept in the tree, the
# external fixtures, and deterministic damage of seeds from our own encoders).
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLENWICK_SANITIZE=ON \
  -DPLENWICK_BENCH=OFF -DPLENWICK_FIXTURE_DIR="$PWD/build/fixtures"
cmake --build build-sanitize --target test_imageio test_imageio_fixtures test_pngwrite \
  fuzz_replay_png fuzz_replay_jpeg fuzz_replay_gif fuzz_replay_tiff fuzz_replay_bmp
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --timeout 900 -j "$(nproc)" \
  -R '^(Session|Loader|Saver|Scaling|StartupFailure|BmpReader|JpegReader|TiffReader|GifReader|GifWriter|PngWriter|PngWriterStitch|PngWriterZlib|Resources|GlobalMemory|PngSuite|GifSuite|PortablePngReader|PortablePngFiles)[.]|^fuzz_replay_|^imageio_'

# The framework's own roads under the same sanitizers: frame buffer, window scale, surfaces,
# timers and the time source, the close protocol and its stop points, the close inside the
# input lock, the start-up order, the runtime-error report, placement at the ends of the
# range, sprites read through their picture source, and the example program on Xvfb.
cmake --build build-sanitize --target test_host_shell test_host_program host_scenario \
  test_render test_input test_sprite_startup test_example plenwick_sample test_base \
  test_sprite test_sprite_files
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --timeout 900 -j "$(nproc)" \
  -R '^(FrameBufferTest|FrameBufferTarget|WindowScaleTest|WindowScaleFor|TimersTest|TimeMilliseconds|Program|CloseTest|SurfaceTest|ViewportTest|InputTest|StartupOrder|Sample|RuntimeErrorReport|PictureSourceSeam|PlaceRect|Sprite|SpriteLoad|Font|TestSheetFont)[.]'

# The converter's pipeline and the codecs' threads under ThreadSanitizer: the in-process
# pipeline tests and the whole converter run end to end by its tests; the close's request
# and the process thread's end at a stop point (a kill is no thread's clean end, so the
# kills are left to the other builds).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENWICK_TSAN=ON \
  -DPLENWICK_BENCH=OFF
cmake --build build-tsan --target test_app converter_driver test_imageio test_pngwrite \
  test_host_shell test_host_program host_scenario test_compat
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure --timeout 900 -j "$(nproc)" \
  -R '^(Pipeline|ConverterTest|ConverterThreadCount|ListedNames|PictureFile|PngWriter|PngWriterStitch|PngWriterZlib|CloseTest)[.]|^Program[.]AStopPointEndsTheThreadWithoutAKill$|^Threads[.]AWaitForAnyOfSeveralEvents|^Windows[.]AQuitMessageEndsAnOpenBox$'

# The Windows build: the same code against the real Windows headers and libraries. Of the
# tests only the Wine run's helper program is built when cross-compiling. Its libdeflate and
# libpng are compiled from Debian's source packages, fetched and checked first (no network:
# it stops here with a message).
bash scripts/fetch_sources.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake"
cmake --build build-windows
# The same consumer for Windows, both ways (in build-windows-consumer; the Wine run runs it).
bash tests/consumer/run.sh windows build-windows
# The portable unit tests as Windows programs: GoogleTest needs the posix thread model's
# C++ runtime, which the program's build leaves out (see cmake/mingw-i686.cmake).
cmake -S . -B build-windows-tests -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DPLENWICK_MINGW_THREADS=posix
cmake --build build-windows-tests --target wine_test_base wine_test_render wine_test_disc \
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
