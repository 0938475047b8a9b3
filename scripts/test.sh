#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Needs no display and
# no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"
