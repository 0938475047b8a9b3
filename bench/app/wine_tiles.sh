#!/usr/bin/env bash
# The Windows program under Wine against the Linux program, on every core, on the same
# folders: the time of the files by each program's own clock (PLENWICK_WORK_TIME, see
# common.sh: from the start of the tiles to the last one in place) of each, their ratio, and whether every tile is the same file byte for
# byte. It measures and never passes or fails.
#
#   bench/app/wine_tiles.sh <folder> ...     each folder holds Input/ with the pictures
#   REPEAT=2 (default): runs of each program, the fastest kept
#
# BUILD (default build/) holds bin/Plenwick, WINDOWS_BUILD (default build-windows/)
# bin/Plenwick.exe. tile_bench.sh calls this on its sets when both are there. Wine, Xvfb and
# xdotool come from scripts/wine_setup.sh; without them it says so and ends.
set -u
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${BUILD:-$root/build}")
windows_build=$(realpath -m "${WINDOWS_BUILD:-$root/build-windows}")
repeat=${REPEAT:-2}
linux_exe=$build/bin/Plenwick
windows_exe=$windows_build/bin/Plenwick.exe
for program in "$linux_exe" "$windows_exe"; do
  [[ -x "$program" || -f "$program" ]] || { echo "wine_tiles: $program is missing (build it first)"; exit 0; }
done
(($# > 0)) || { echo "usage: wine_tiles.sh <folder with Input/> ..."; exit 0; }

# The Wine surroundings of the tests (X server, fresh prefix, helpers); a missing tool ends
# the benchmark, not the caller.
for tool in wine wineserver wineboot Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "wine_tiles: $tool missing (scripts/wine_setup.sh)"; exit 0; }
done
source "$root/tests/wine/wine_env.sh"

source "$root/bench/app/common.sh"

run_linux() {  # folder; sets took
  rm -rf "$1/Output"
  (cd "$1" && env -u DISPLAY -u PLENWICK_THREADS PLENWICK_WORK_TIME=1 ./Plenwick </dev/null >linux.log 2>linux.work)
  took=$(work_time "$1/linux.work")
}

run_windows() {  # folder; sets took (- when the run did not finish)
  rm -rf "$1/Output"
  (cd "$1" && exec env -u PLENWICK_THREADS PLENWICK_WORK_TIME=1 wine Plenwick.exe </dev/null 2>windows.work) >"$1/windows.log" &
  local reader=$!
  for _ in $(seq 3000); do  # five minutes
    grep -q "Process Finished - press any key!" "$1/windows.log" && break
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
  done
  press_key_in_window
  for _ in $(seq 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
  kill "$reader" 2>/dev/null
  wineserver -w
  took=$(work_time "$1/windows.work")
}

rows=()
for folder in "$@"; do
  folder=$(realpath "$folder")
  name=$(basename "$folder")
  [[ -d "$folder/Input" ]] || { echo "wine_tiles: $folder has no Input/"; continue; }
  cp "$linux_exe" "$folder/Plenwick"
  cp "$windows_exe" "$folder/Plenwick.exe"
  files=$(find "$folder/Input" -maxdepth 1 -name '*.png' | wc -l)
  best_linux="" best_windows=""
  for ((r = 0; r < repeat; ++r)); do
    run_linux "$folder"
    best_linux=$(least "$took" "$best_linux")
    rm -rf "$folder/Output-linux" && mv "$folder/Output" "$folder/Output-linux"
    run_windows "$folder"
    [[ "$took" != - ]] && best_windows=$(least "$took" "$best_windows")
  done
  same=0
  for tile in "$folder/Output-linux"/*.png; do
    cmp -s "$tile" "$folder/Output/$(basename "$tile")" && same=$((same + 1))
  done
  rows+=("$(printf '%-10s %6s %10s %10s %8s %12s' "$name" "$files" "$best_linux" "${best_windows:--}" \
    "$(ratio "${best_windows:-0}" "$best_linux")" "$same of $files")")
done

echo
echo "The Windows program under Wine ($(wine --version)) against the Linux program, every core,"
echo "seconds of the files (fastest of $repeat); target: Wine/Linux <= 3 and every tile the same file"
printf '%-10s %6s %10s %10s %8s %12s\n' set files "Linux s" "Wine s" Wine/Linux "same bytes"
for row in "${rows[@]}"; do echo "$row"; done
exit 0
