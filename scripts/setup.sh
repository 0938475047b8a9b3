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
  # fuzzing and sanitizer runs (libFuzzer's runtime is clang's compiler-rt, which apt only
  # recommends); the formatter the sources follow (.clang-format)
  clang libclang-rt-14-dev clang-format
  # reference libraries for the raster benchmarks
  libpixman-1-dev libcairo2-dev
  # real-window tests without a display of their own; the fonts let the display library
  # show its own message boxes there (without them it falls back to standard error)
  xvfb xauth xdotool xfonts-base
  # the 32-bit Windows build
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  # zlib for the Windows build's libpng (compiled from its source package, linked statically)
  libz-mingw-w64-dev
  # libdeflate and libpng for the Windows build, from their Debian source packages (apt-get source)
  dpkg-dev
  # the downloads (scripts/package.sh) and their check
  zip unzip
)
if [[ "${1:-}" == "--bench-tools" ]]; then
  # time: the peak resident memory of a run
  packages+=(imagemagick libvips-tools python3-pil time)
fi

# The Windows build compiles libdeflate and libpng from Debian's source packages
# (scripts/fetch_sources.sh), so apt needs a deb-src line for the release's own suite:
# the mirror and keyring of the machine's existing line for it, read at run time.
deb_src_list=/etc/apt/sources.list.d/plenwick-deb-src.sources
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
has_deb_src() {
  grep -hsE "^[[:space:]]*deb-src[[:space:]].*[[:space:]]$codename[[:space:]]" \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list | grep -q . && return 0
  # deb822 stanzas: Types holding deb-src and Suites holding the codename.
  awk -v suite="$codename" 'BEGIN { RS = ""; found = 0 }
    /(^|\n)Types:[^\n]*deb-src/ && $0 ~ ("(^|\n)Suites:[^\n]*[ ]" suite "([ ]|\n|$)") { found = 1 }
    END { exit !found }' /etc/apt/sources.list.d/*.sources 2>/dev/null
}
# "uri signed-by" of the first binary line for the codename itself (not -updates, -security).
binary_source() {
  local line
  line=$(grep -hsE "^[[:space:]]*deb[[:space:]]" /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    awk -v suite="$codename" '{ i = 2; signed = "";
      if ($i ~ /^\[/) { while ($i !~ /\]$/) { if ($i ~ /signed-by=/) signed = $i; i++ }
                        if ($i ~ /signed-by=/) signed = $i; i++ }
      sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed);
      if ($(i + 1) == suite) { print $i, signed; exit } }')
  if [[ -z "$line" ]]; then
    line=$(awk -v suite="$codename" 'BEGIN { RS = "" }
      /(^|\n)Types:[^\n]*deb([ ]|\n|$)/ && $0 ~ ("(^|\n)Suites:[^\n]*[ ]" suite "([ ]|\n|$)") {
        n = split($0, f, "\n"); uri = ""; signed = "";
        for (k = 1; k <= n; k++) {
          if (f[k] ~ /^URIs:/) { split(f[k], u, " "); uri = u[2] }
          if (f[k] ~ /^Signed-By:/) { split(f[k], g, " "); signed = g[2] }
        }
        if (uri != "") { print uri, signed; exit } }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  fi
  echo "$line"
}
need_update=0
if [[ -n "$codename" ]] && ! has_deb_src; then
  read -r uri signed <<<"$(binary_source)"
  if [[ -n "${uri:-}" ]]; then
    sudo_w=""
    if [[ $(id -u) -ne 0 ]]; then sudo_w="sudo"; fi
    echo "setup: adding the source packages of $codename ($deb_src_list)"
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $codename"
      echo "Components: main"
      [[ -n "${signed:-}" ]] && echo "Signed-By: $signed"
    } | $sudo_w tee "$deb_src_list" >/dev/null
    need_update=1
  else
    echo "setup: no apt line for $codename to take a deb-src line from; the Windows build's libdeflate and libpng cannot be fetched" >&2
  fi
fi

# The external picture fixtures (conformance suites) for the codec tests and the fuzz
# targets' seeds, unpacked from their Debian packages once, beside libdeflate's source.
fixtures() {
  bash "$(dirname "$0")/fetch_fixtures.sh" "$(cd "$(dirname "$0")/.." && pwd)/build-deps/fixtures"
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  if ((need_update)); then
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
  fi
  echo "setup: every package is installed"
  fixtures
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fixtures
