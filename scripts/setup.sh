#!/usr/bin/env bash
# Installs every Debian package Plenwick needs to build, test and benchmark.
#   scripts/setup.sh               build, test and benchmark libraries, Xvfb, the Windows cross compiler
#   scripts/setup.sh --bench-tools also the other converters the benchmark scripts compare against
# Runs apt-get update only when something has to be installed. Needs root (or sudo).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window, events and message boxes on Linux
  libsdl2-dev libx11-dev libxfixes-dev libxrandr-dev
  # picture codecs
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libdeflate-dev zlib1g-dev
  # fuzzing and sanitizer runs; the formatter the sources follow (.clang-format)
  clang clang-format
  # reference libraries for the raster benchmarks
  libpixman-1-dev libcairo2-dev
  # real-window tests without a display of their own
  xvfb xauth xdotool
  # the 32-bit Windows build
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  # the downloads (scripts/package.sh) and their check
  zip unzip
)
if [[ "${1:-}" == "--bench-tools" ]]; then
  # time: the peak resident memory of a run
  packages+=(imagemagick libvips-tools python3-pil time)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "setup: every package is installed"
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
