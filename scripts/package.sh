#!/usr/bin/env bash
# Builds the downloads for people who only want the program:
#   dist/Plenwick-<version>-windows-x86.zip      (32-bit Windows, cross-built with mingw-w64)
#   dist/Plenwick-<version>-linux-x86_64.tar.gz  (Linux x86-64, linked with Debian 12's libraries)
# Each unpacks into one folder Plenwick-<version>/ holding the stripped program, an empty
# Input folder, the sample pictures in Samples, README.txt, LICENSE.txt and
# THIRD-PARTY-NOTICES.txt. The version is the one the build reports (version.txt).
# The archives are reproducible: sorted names, owner 0, every time the last commit's.
# Needs root (or sudo) only to install what is missing; no display, no standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# --- what the notices are made of ----------------------------------------------------------
# One notice file per component in packaging/notices/. The Windows program links its
# components in; each line names the notice and a symbol of the unstripped program that is
# there only when the component is linked (nm's names, with the 32-bit leading underscore).
# winpthreads is decided from the program, so a build on mingw's win32 thread model drops
# its notice by itself. libdeflate, libpng and zlib are compiled from Debian's sources (or,
# for zlib, Debian's mingw build) and linked in.
windows_components=(
  "gcc-runtime        ^___gxx_personality_v0$"
  "mingw-w64-runtime  ^_(Win)?mainCRTStartup$"
  "winpthreads        ^_pthread_create$"
  "libdeflate         ^_libdeflate_"
  "libpng             ^_png_read_info$"
  "zlib               ^_zlibVersion$"
)
# The Linux program loads its libraries from the system. Each Debian package a linked
# library comes from names its notice here; a package missing from this table stops the
# script, so the notices cannot fall behind the libraries.
declare -A linux_notice=(
  [libc6]=glibc
  [libgcc-s1]=gcc-runtime
  [libstdc++6]=gcc-runtime
  [libsdl2-2.0-0]=sdl2
  [libx11-6]=x11
  [libxfixes3]=x11
  [libxrandr2]=x11
  [libpng16-16]=libpng
  [zlib1g]=zlib
  [libdeflate0]=libdeflate
  [libjpeg62-turbo]=libjpeg-turbo
  [libgif7]=giflib
  [libtiff6]=libtiff
)

die() { echo "package: $*" >&2; exit 1; }

bash scripts/setup.sh
# The Windows build compiles libdeflate and libpng from Debian's source packages: fetched
# and checked first, so a fresh clone packages by itself.
bash scripts/fetch_sources.sh >/dev/null

# Every time in the archives, and the Windows program's link time stamp, is the last
# commit's, so the same commit gives the same archives.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[[ "$epoch" =~ ^[0-9]+$ ]] || die "no commit date (not a git checkout?): set SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH=$epoch

# --- build -------------------------------------------------------------------------------
linux_build=build-package-linux
windows_build=build-package-windows
# The presets package-linux and package-windows (CMakePresets.json) build into these folders.
cmake --preset package-linux
cmake --build --preset package-linux -j 8 --target Plenwick
cmake --preset package-windows
cmake --build --preset package-windows -j 8 --target Plenwick

version=$(<"$linux_build/version.txt")
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || die "$linux_build/version.txt holds no version: '$version'"
[[ "$(<"$windows_build/version.txt")" == "$version" ]] || die "the two builds report different versions"
linux_program="$linux_build/bin/Plenwick"
windows_program="$windows_build/bin/Plenwick.exe"

stage=$(mktemp -d "${TMPDIR:-/tmp}/plenwick-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p dist

# --- the Linux program's Debian packages -------------------------------------------------
# The package of each library the program names (NEEDED), found where the loader finds it.
libraries=$(readelf -d "$linux_program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[[ -n "$libraries" ]] || die "$linux_program names no shared library"
resolved=$(ldd "$linux_program")
packages=()
for library in $libraries; do
  path=$(awk -v l="$library" '$1 == l && $2 == "=>" { print $3 }' <<<"$resolved")
  [[ -n "$path" && "$path" != "not" ]] || die "$library is not installed here (ldd: not found)"
  owner=""
  # With the merged /usr a file may be listed under /lib or /usr/lib.
  for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n "$owner" ]] && break
  done
  [[ -n "$owner" ]] || die "no Debian package holds $path ($library)"
  [[ -n "${linux_notice[$owner]:-}" ]] ||
    die "no notice for $owner ($library): add packaging/notices/<name>.txt and a line to linux_notice"
  packages+=("$owner")
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | LC_ALL=C sort -u)

# --- the Windows program's components ----------------------------------------------------
symbols=$(i686-w64-mingw32-nm --defined-only "$windows_program" | awk '{ print $3 }')
windows_notices=()
for entry in "${windows_components[@]}"; do
  read -r name pattern <<<"$entry"
  grep -qE -- "$pattern" <<<"$symbols" && windows_notices+=("$name")
done
[[ " ${windows_notices[*]} " == *" gcc-runtime "* && " ${windows_notices[*]} " == *" mingw-w64-runtime "* ]] ||
  die "$windows_program shows no GCC or mingw-w64 runtime: is it stripped?"

# --- the texts ---------------------------------------------------------------------------
title() { head -1 "packaging/notices/$1.txt"; }
notices_body() {  # the notice files, in the given order, each once
  local seen=" " name
  for name in "$@"; do
    [[ "$seen" == *" $name "* ]] && continue
    seen+="$name "
    printf '\n\n%s\n\n' "------------------------------------------------------------------------------"
    cat "packaging/notices/$name.txt"
  done
}
windows_notices_text() {
  echo "Third-party notices for Plenwick $version for Windows"
  echo
  echo "Plenwick.exe is one program: these parts of other projects are linked into it."
  echo
  for name in "${windows_notices[@]}"; do echo "  - $(title "$name")"; done
  notices_body "${windows_notices[@]}"
}
linux_notices_text() {
  local package names=()
  echo "Third-party notices for Plenwick $version for Linux"
  echo
  echo "Plenwick is linked with these libraries of the system, which it loads when it"
  echo "starts (it ships none of them); the Debian 12 package of each:"
  echo
  for package in "${packages[@]}"; do
    printf '  %-18s %s\n' "$package" "$(title "${linux_notice[$package]}")"
    names+=("${linux_notice[$package]}")
  done
  notices_body "${names[@]}"
}
# README templates: @VERSION@, and for Linux the line that installs the packages.
readme() {
  INSTALL=$(printf '%s ' "${packages[@]}" | fold -s -w 56 | sed 's/ *$//; $!s/$/ \\/' |
    sed '1s/^/      apt-get install /; 2,$s/^/          /') \
  VERSION=$version awk '
    $0 == "@INSTALL@" { print ENVIRON["INSTALL"]; next }
    { gsub(/@VERSION@/, ENVIRON["VERSION"]) }
    NR == 2 && /^=+$/ { gsub(/./, "=", title); print title; next }  # underline as long as the title
    { title = $0; print }' "$1"
}
crlf() { sed 's/\r*$/\r/'; }

# --- the folders and the archives --------------------------------------------------------
# lay_out <system folder>: Plenwick-<version>/ with Input/, Samples/ and the licence.
lay_out() {
  local top="$stage/$1/Plenwick-$version"
  mkdir -p "$top/Input" "$top/Samples"
  cp samples/Input/*.png "$top/Samples/"
  cp LICENSE "$top/LICENSE.txt"
  echo "$top"
}
# Owner and group are set by tar; here the modes and the times.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  chmod 0755 "$2"
  find "$1" -exec touch -h -d "@$epoch" {} +
}

top=$(lay_out linux)
strip -o "$top/Plenwick" "$linux_program"
readme packaging/README-linux.txt >"$top/README.txt"
linux_notices_text >"$top/THIRD-PARTY-NOTICES.txt"
normalise "$top" "$top/Plenwick"
# Each archive is made in the stage and moved into dist/ whole.
tarball="dist/Plenwick-$version-linux-x86_64.tar.gz"
tar -C "$stage/linux" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  --format=gnu -cf - "Plenwick-$version" | gzip -9n >"$stage/linux.tar.gz"
mv "$stage/linux.tar.gz" "$tarball"

top=$(lay_out windows)
i686-w64-mingw32-strip -o "$top/Plenwick.exe" "$windows_program"
readme packaging/README-windows.txt | crlf >"$top/README.txt"
windows_notices_text | crlf >"$top/THIRD-PARTY-NOTICES.txt"
crlf <LICENSE >"$top/LICENSE.txt"
normalise "$top" "$top/Plenwick.exe"
zipfile="dist/Plenwick-$version-windows-x86.zip"
# zip keeps local times: in UTC they are the same everywhere. -X: no owner or extra times.
(cd "$stage/windows" && find "Plenwick-$version" | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ ../windows.zip)
mv "$stage/windows.zip" "$zipfile"

echo "package: Windows notices: ${windows_notices[*]}"
echo "package: Linux packages: ${packages[*]}"
ls -l "$tarball" "$zipfile"
