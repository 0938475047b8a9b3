#!/usr/bin/env bash
# Checks the downloads that scripts/package.sh wrote to dist/:
#   - each archive holds exactly the expected files under one folder Plenwick-<version>/
#     (the program, an empty Input, the samples, README.txt, LICENSE.txt, the notices;
#     no test program), the programs stripped, the Windows texts with CRLF line ends, the
#     notices with the licence texts they point to and the GCC runtime's years;
#   - unpacked under a path with spaces and non-ASCII letters, the Linux program converts
#     its samples (copied from Samples into Input) without a display and with standard
#     input at its end, so the final "press any key" ends by itself: exit code 0, one tile
#     per sample, twice as wide and high;
#   - the same for the Windows program under Wine, ended with a key through xdotool; where
#     Wine is missing that half says SKIPPED.
#   tests/package/check_packages.sh
# Exit code 0 when every check passed, 1 when one failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

version=$(cat build-package-linux/version.txt 2>/dev/null) ||
  { echo "package check: build-package-linux/version.txt is missing; run scripts/package.sh first"; exit 1; }
tarball="$root/dist/Plenwick-$version-linux-x86_64.tar.gz"
zipfile="$root/dist/Plenwick-$version-windows-x86.zip"
for file in "$tarball" "$zipfile"; do
  [[ -f "$file" ]] || { echo "package check: $file is missing; run scripts/package.sh first"; exit 1; }
done

passed=0
failed=0
pass() { echo "  ok   $1"; passed=$((passed + 1)); }
fail() {
  echo "  FAIL $1"
  shift
  local detail
  for detail in "$@"; do [[ -n "$detail" ]] && sed 's/^/       /' <<<"$detail"; done
  failed=$((failed + 1))
}

scratch=$(mktemp -d /tmp/plenwick-package-check.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# Where a user might unpack: spaces and letters outside ASCII in the path.
place="$scratch/Pakete für Prüfung"

top="Plenwick-$version"
samples=()
while IFS= read -r -d '' sample; do samples+=("${sample##*/}"); done \
  < <(find samples/Input -maxdepth 1 -name '*.png' -print0 | LC_ALL=C sort -z)
# expected <program name>: the archive's list, folders with a trailing slash
expected() {
  {
    printf '%s\n' "$top/" "$top/Input/" "$top/Samples/" "$top/$1" "$top/README.txt" \
      "$top/LICENSE.txt" "$top/THIRD-PARTY-NOTICES.txt"
    printf "$top/Samples/%s\n" "${samples[@]}"
  } | LC_ALL=C sort
}
# same_list <what> <expected> <actual>
same_list() {
  if [[ "$2" == "$3" ]]; then
    pass "$1: exactly the expected $(grep -c . <<<"$2") entries under $top/"
  else
    fail "$1: the file list differs (- expected, + found)" \
      "$(diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
  fi
}
# png_size <file>: "width height" from the header
png_size() {
  od -An -tu1 -j16 -N8 "$1" 2>/dev/null |
    awk '{ printf "%d %d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
# tiles_ok <what> <folder>: one tile per sample in Output, each twice the sample's size
tiles_ok() {
  local what=$1 folder=$2 sample bad=() w h tw th
  for sample in "${samples[@]}"; do
    read -r w h <<<"$(png_size "$folder/Samples/$sample")"
    read -r tw th <<<"$(png_size "$folder/Output/$sample")"
    if [[ -z "${w:-}" ]]; then
      bad+=("\"$sample\" is missing from Samples")
    elif [[ "${tw:-}" != $((2 * w)) || "${th:-}" != $((2 * h)) ]]; then
      bad+=("\"$sample\": ${w}x$h gave ${tw:+${tw}x$th}${tw:-no tile}")
    fi
  done
  local count
  count=$(find "$folder/Output" -type f 2>/dev/null | wc -l)
  if ((${#bad[@]} == 0 && count == ${#samples[@]})); then
    pass "$what: $count tiles in Output, each twice its picture's size"
  else
    fail "$what: $count files in Output for ${#samples[@]} samples" "${bad[@]}" \
      "Output: $(ls "$folder/Output" 2>&1 | tr '\n' ' ')"
  fi
}

echo "package check: $tarball"
same_list "Linux archive" "$(expected Plenwick)" "$(tar -tzf "$tarball" | LC_ALL=C sort)"
echo "package check: $zipfile"
same_list "Windows archive" "$(expected Plenwick.exe)" "$(unzip -Z1 "$zipfile" | LC_ALL=C sort)"

mkdir -p "$place/linux" "$place/windows"
tar -xzf "$tarball" -C "$place/linux"
unzip -q "$zipfile" -d "$place/windows"
linux="$place/linux/$top"
windows="$place/windows/$top"

# A stripped program lists no symbols (nm says so on standard error).
if [[ -x "$linux/Plenwick" && -z "$(nm "$linux/Plenwick" 2>/dev/null)" ]]; then
  pass "the Linux program is executable and stripped"
else
  fail "the Linux program is not executable or still has its symbols" "$(ls -l "$linux/Plenwick")"
fi
if [[ -s "$windows/Plenwick.exe" && -z "$(i686-w64-mingw32-nm "$windows/Plenwick.exe" 2>/dev/null)" ]]; then
  pass "the Windows program is stripped"
else
  fail "the Windows program still has its symbols"
fi
lf_only=()
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  grep -q $'[^\r]$\|^$' "$windows/$text" && lf_only+=("$text")
done
if ((${#lf_only[@]} == 0)); then
  pass "the Windows texts end every line with CRLF"
else
  fail "lines without CRLF in the Windows texts: ${lf_only[*]}"
fi
if grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$windows/THIRD-PARTY-NOTICES.txt" &&
  grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$linux/THIRD-PARTY-NOTICES.txt"; then
  pass "both notices carry the GCC Runtime Library Exception"
else
  fail "a notice file lacks the GCC Runtime Library Exception"
fi
# The licence texts themselves, not a path on a system the user may not have (Windows has
# none), and the GCC runtime's years up to the release of the compiler that linked it.
# <what> <notices> <compiler>
licence_texts() {
  local what=$1 text year
  text=$(tr -d '\r' <"$2")
  year=$("$3" --version 2>/dev/null | sed -n 's/^Copyright (C) \([0-9]*\) .*/\1/p' | head -1)
  if grep -q "^ *GNU GENERAL PUBLIC LICENSE$" <<<"$text" && grep -q "Version 3, 29 June 2007" <<<"$text" &&
    grep -q "END OF TERMS AND CONDITIONS" <<<"$text" && ! grep -q "common-licenses/GPL" <<<"$text"; then
    pass "$what notices: the GPL version 3 in full, which the GCC runtime's notice points to"
  else
    fail "$what notices: the GPL version 3's text is missing, or only a path to it is given"
  fi
  if [[ -n "$year" ]] && grep -qE "^Copyright \(C\) [0-9]{4}-$year Free Software Foundation" \
    <<<"$(sed -n '/^GCC runtime libraries/,/^Copyright/p' <<<"$text")"; then
    pass "$what notices: the GCC runtime's copyright runs to $year, as $3 says"
  else
    fail "$what notices: the GCC runtime's copyright does not run to ${year:-the year of the compiler}" \
      "$(sed -n '/^GCC runtime libraries/,/^Copyright/p' <<<"$text")"
  fi
}
licence_texts Windows "$windows/THIRD-PARTY-NOTICES.txt" i686-w64-mingw32-g++-win32
licence_texts Linux "$linux/THIRD-PARTY-NOTICES.txt" g++
if ! tr -d '\r' <"$windows/THIRD-PARTY-NOTICES.txt" | grep -q "on Debian systems"; then
  pass "Windows notices: no path of a Debian system"
else
  fail "Windows notices: a licence is only named by a Debian path" \
    "$(tr -d '\r' <"$windows/THIRD-PARTY-NOTICES.txt" | grep -n "on Debian systems")"
fi
# The Windows program reads PNG files with libpng on zlib, both linked in: each is named
# with its licence text.
if grep -q "^libpng (the PNG reference library)" "$windows/THIRD-PARTY-NOTICES.txt" &&
  grep -q "Licensed under the libpng licence" "$windows/THIRD-PARTY-NOTICES.txt" &&
  grep -q "^zlib (compression library)" "$windows/THIRD-PARTY-NOTICES.txt" &&
  grep -q "Licensed under the zlib licence" "$windows/THIRD-PARTY-NOTICES.txt"; then
  pass "the Windows notices carry libpng's and zlib's licences"
else
  fail "the Windows notices lack libpng's or zlib's licence"
fi

# --- the Linux program, unpacked, without a display --------------------------------------
cp "$linux/Samples/"*.png "$linux/Input/"
# Started from elsewhere: Input and Output are the ones beside the program.
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  timeout 120 "$linux/Plenwick" </dev/null >"$scratch/linux.log" 2>&1)
status=$?
if ((status == 0)); then
  pass "Linux: converted headless under \"${place#"$scratch"/}\", exit code 0"
else
  fail "Linux: exit code $status$( ((status == 124)) && echo " (did not end within 120 s)")" \
    "$(tail -n 15 "$scratch/linux.log")"
fi
tiles_ok "Linux" "$linux"

# --- the Windows program, unpacked, under Wine -------------------------------------------
# In a subshell of its own: the Wine set-up exits 77 when a tool is missing, keeps its own
# counts and ends its X server and prefix when the subshell ends.
(
  source "$root/tests/wine/wine_env.sh"
  cp "$windows/Samples/"*.png "$windows/Input/"
  run_until_finished "$windows/Plenwick.exe" "$work/log"
  if ((finished)); then
    sleep 0.3
    press_key_in_window
    if wait_for "$pid" 20 && [[ "$status" == 0 ]]; then
      pass "Windows: converted under Wine in \"${place#"$scratch"/}\", a key ends it with exit code 0"
    else
      fail "Windows: after the key, exit code $status" "$(tr -d '\r' <"$work/log" | tail -n 15)"
    fi
  else
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fail "Windows: the run did not reach \"Process Finished\"" "$(tr -d '\r' <"$work/log" | tail -n 15)"
  fi
  tiles_ok "Windows" "$windows"
  echo "$passed $failed" >"$scratch/wine-counts"
)
wine_status=$?
skipped=""
if ((wine_status == 77)); then
  echo "package check: Windows run SKIPPED - Wine is not usable here"
  skipped=", 1 skipped"
elif [[ -f "$scratch/wine-counts" ]]; then
  read -r wine_passed wine_failed <"$scratch/wine-counts"
  passed=$((passed + wine_passed))
  failed=$((failed + wine_failed))
else
  fail "Windows: the Wine run ended early (exit code $wine_status)"
fi

echo "packages: $passed passed, $failed failed$skipped"
((failed == 0))
