#!/usr/bin/env bash
# Fetches the sources of the libraries the Windows build compiles: Debian 12's source
# packages, each at its pinned version, their files checked against the checksums kept in
# the repository (cmake/<package>-<version>.sha256), then unpacked with Debian's patches
# applied. The archive keeps only its latest revision of a package: when a newer Debian
# revision of the same upstream release has replaced the pinned one (a security or point
# update), that revision is taken, its upstream tarball checked against the pin and its
# Debian files by apt against the archive's signed index, and the script says so. Another
# upstream release is refused: the pin must be updated.
#   scripts/fetch_sources.sh [folder]   (default: build-deps/ in the source tree)
# Prints the unpacked source folders, which CMake takes as PLENWICK_LIBDEFLATE_SOURCE and
# PLENWICK_LIBPNG_SOURCE (the defaults there are the same folders). Needs the deb-src line
# scripts/setup.sh adds; fails with a message, leaving nothing half unpacked, when a source
# cannot be had.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build-deps}"

# <source package> <version> <folder it unpacks to> <a file the unpacked source holds>
sources=(
  "libdeflate 1.14-1            libdeflate-1.14 lib/deflate_compress.c"
  "libpng1.6  1.6.39-2+deb12u5  libpng-1.6.39   png.c"
)

fetch() {
  local package=$1 version=$2 name=$3 probe=$4
  local checksums="$root/cmake/$package-$version.sha256"
  local target="$folder/$name"
  if [[ -f "$target/$probe" && -f "$target/.plenwick-checked" ]]; then
    echo "$target"
    return 0
  fi
  mkdir -p "$folder"
  local work
  work=$(mktemp -d "$folder/.fetch.XXXXXX")
  # shellcheck disable=SC2064  # the folder is known now
  trap "rm -rf '$work'" RETURN
  local took=$version checked=$checksums
  mkdir "$work/files"
  if ! (cd "$work/files" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>"$work/apt.log"); then
    if (cd "$work/files" && apt-get source --download-only -qq "$package" >/dev/null 2>>"$work/apt.log"); then
      local dsc
      dsc=$(cd "$work/files" && ls "${package}"_*.dsc 2>/dev/null | head -1)
      took=${dsc#"${package}_"}
      took=${took%.dsc}
    else
      took=""
    fi
    if [[ -z $took ]]; then
      echo "fetch_sources: apt-get source $package=$version failed:" >&2
      sed 's/^/  /' "$work/apt.log" >&2
      echo "fetch_sources: run scripts/setup.sh (it adds the deb-src line) on a machine that reaches the Debian archive" >&2
      return 1
    fi
    if [[ ${took%-*} != "${version%-*}" ]]; then
      echo "fetch_sources: $package $version is gone from the archive, which has $took, another upstream release: update the pin (the version here and cmake/$package-$version.sha256)" >&2
      return 1
    fi
    # The upstream tarball is the pinned one; apt checked the Debian files it downloaded.
    checked="$work/upstream.sha256"
    grep '\.orig\.' "$checksums" >"$checked"
    echo "fetch_sources: $package $version is gone from the archive; took $took, a newer Debian revision of the same upstream release" >&2
  fi
  # Every pinned file must be there and match; anything else is refused.
  if ! (cd "$work/files" && sha256sum --quiet --strict -c "$checked" >&2); then
    echo "fetch_sources: the downloaded files of $package do not match $checked" >&2
    return 1
  fi
  (cd "$work/files" && dpkg-source --no-check -x "${package}_$took.dsc" ../src >/dev/null)
  touch "$work/src/.plenwick-checked"
  rm -rf "$target"
  mv "$work/src" "$target"
  echo "$target"
}

for entry in "${sources[@]}"; do
  # shellcheck disable=SC2086  # the fields are words
  fetch $entry
done
