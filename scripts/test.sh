#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then cross-compiles
# everything for 32-bit Windows (mingw-w64, without compat/). Needs no display and no
# standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"

# The Windows build: the same code against the real Windows headers and libraries. Tests
# and benchmarks are not built when cross-compiling.
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake"
cmake --build build-windows
