#!/usr/bin/env bash
# Fetches the source of libdeflate the Windows build compiles: Debian 12's source package,
# at the pinned version, its files checked against the checksums kept in the repository
# (cmake/libdeflate-<version>.sha256), then unpacked with Debian's patches applied.
#   scripts/fetch_libdeflate.sh [folder]   (default: build-deps/ in the source tree)
# Prints the unpacked source folder, which CMake takes as PLENWICK_LIBDEFLATE_SOURCE (the
# default there is the same folder). Needs the deb-src line scripts/setup.sh adds; fails
# with a message, leaving nothing half unpacked, when the source cannot be had.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version=1.14-1
upstream=${version%-*}
folder="${1:-$root/build-deps}"
checksums="$root/cmake/libdeflate-$version.sha256"
target="$folder/libdeflate-$upstream"

if [[ -f "$target/lib/deflate_compress.c" && -f "$target/.plenwick-checked" ]]; then
  echo "$target"
  exit 0
fi
mkdir -p "$folder"
work=$(mktemp -d "$folder/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get source --download-only -qq "libdeflate=$version" >/dev/null 2>"$work/apt.log"; then
  echo "fetch_libdeflate: apt-get source libdeflate=$version failed:" >&2
  sed 's/^/  /' "$work/apt.log" >&2
  echo "fetch_libdeflate: run scripts/setup.sh (it adds the deb-src line) on a machine that reaches the Debian archive" >&2
  exit 1
fi
# Every file of the package must be there and match; anything else is refused.
if ! sha256sum --quiet --strict -c "$checksums" >&2; then
  echo "fetch_libdeflate: the downloaded files do not match $checksums" >&2
  exit 1
fi
dpkg-source --no-check -x "libdeflate_$version.dsc" "src" >/dev/null
touch src/.plenwick-checked
rm -rf "$target"
mv src "$target"
echo "$target"
