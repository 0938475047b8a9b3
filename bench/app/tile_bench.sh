#!/usr/bin/env bash
# Times the converter against other ways of making the same 2 x 2 mirror tiles, on the
# same batches of pictures, in one run, one file at a time each:
#   Plenwick      one process over the folder, no display
#   plain         bench_plain_tile: the same codec calls with nothing around them
#   imagemagick   a shell loop over convert-im6.q16, one process a file
#   vips          a shell loop over vips embed --extend mirror, one process a file
#   pil           one Python process with PIL
# then checks that their tiles have the same pixels as the converter's, and prints a table.
# It measures and never passes or fails.
#
#   bench/app/tile_bench.sh                  all three sets: 300 icons, 100 medium, 20 large
#   QUICK=1 bench/app/tile_bench.sh          60, 20 and 4 of the same pictures
#   SETS="icons medium" bench/app/tile_bench.sh
#   REPEAT=3 (default 2): runs of Plenwick and of the plain program, the fastest kept
#   VARIANTS="--filter 2,--level 1" (default "--filter 2"): encoder settings the plain
#     program also runs with, to show what the shipping ones cost
#
# BUILD (default build/) is the build folder holding bin/Plenwick and
# bench/app/bench_plain_tile; SCRATCH (default $BUILD/tile_bench) holds the pictures (made
# once, the same bytes every time) and every tool's tiles.
set -u
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${BUILD:-$root/build}")
scratch=$(realpath -m "${SCRATCH:-$build/tile_bench}")
sets=${SETS:-icons medium large}
here=$root/bench/app
python=/usr/bin/python3  # Debian's, where python3-pil is installed

declare -A count
if [[ "${QUICK:-0}" != 0 ]]; then
  count=([icons]=60 [medium]=20 [large]=4)
else
  count=([icons]=300 [medium]=100 [large]=20)
fi

plenwick=$build/bin/Plenwick
plain=$build/bench/app/bench_plain_tile
if [[ ! -x "$plenwick" || ! -x "$plain" ]]; then
  echo "building Plenwick and bench_plain_tile in $build"
  cmake --build "$build" --target Plenwick bench_plain_tile >/dev/null || {
    echo "tile_bench: build $build first (cmake -S . -B build -G Ninja && ninja -C build)"
    exit 0
  }
fi
for tool in convert-im6.q16 vips; do
  command -v "$tool" >/dev/null || { echo "tile_bench: $tool missing (scripts/setup.sh --bench-tools)"; exit 0; }
done
"$python" -c "import PIL" 2>/dev/null || { echo "tile_bench: python3-pil missing (scripts/setup.sh --bench-tools)"; exit 0; }

repeat=${REPEAT:-2}
# Other encoder settings for the plain program, comma-separated, to show what the shipping
# ones cost; VARIANTS="" runs none.
IFS=, read -r -a variants <<<"${VARIANTS---filter 2}"
kib() { du -sk --apparent-size "$1" | cut -f1; }

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.3g", n / s; else print "-" }'; }
least() { [[ -z "$2" ]] && echo "$1" || awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
atleast() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b ? "met" : "MISSED") }'; }

# Seconds of wall clock and of processor (user + system, every process of the command).
# The processor time is the steadier figure on a busy machine, and it leaves out waits.
clock_file=$(mktemp)
trap 'rm -f "$clock_file"' EXIT
read_clock() {  # sets seconds and cpu from the shell's time report
  read -r seconds user system <"$clock_file"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
}

run_plenwick() {  # run folder, program name in it; sets wall, work (the files alone) and cpu
  local run=$1 program=${2:-Plenwick} TIMEFORMAT='%3R %3U %3S'
  rm -rf "$run/Output"
  # Every log line is stamped as it arrives: the files themselves are processed between
  # the pause after "Files Found" and "Process Finished".
  { time (cd "$run" && env -u DISPLAY "./$program" </dev/null 2>>"$run/errors.txt" |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$run/plenwick.log"); } 2>"$clock_file"
  read_clock
  wall=$seconds
  work=$(awk '/Files Found/ { found = $1 } /Process Finished/ { done = $1 }
              END { if (found && done) printf "%.3f", done - found - 0.750; else print "-" }' "$run/plenwick.log")
}

timed() {  # command...; sets seconds and cpu
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" 2>>"$run/errors.txt"; } 2>"$clock_file"
  read_clock
}

magick_loop() {
  local f
  for f in "$1"/*.png; do
    convert-im6.q16 "$f" \( +clone -flop \) +append \( +clone -flip \) -append "$2/${f##*/}"
  done
}

vips_loop() {  # the sizes come from the manifest, so each file costs one vips process
  local name w h alpha
  while read -r name w h alpha; do
    vips embed "$1/$name" "$2/$name" 0 0 $((2 * w)) $((2 * h)) --extend mirror
  done <"$3"
}

summary=()
echo "tile_bench: $(nproc) cores, $(uname -r); pictures and tiles in $scratch"
for set in $sets; do
  n=${count[$set]:-}
  [[ -n "$n" ]] || { echo "unknown set $set"; continue; }
  pictures=$scratch/pictures/$set
  "$python" "$here/make_pictures.py" "$pictures" "$set" "$n" || continue
  run=$scratch/run/$set
  rm -rf "$run"
  mkdir -p "$run/Input" "$run/plain" "$run/imagemagick" "$run/vips" "$run/pil"
  cp "$plenwick" "$run/Plenwick"
  manifest=$run/pictures.txt
  head -n "$n" "$pictures/pictures.txt" >"$manifest"
  while read -r name _; do
    cp -l "$pictures/$name" "$run/Input/" 2>/dev/null || cp "$pictures/$name" "$run/Input/"
  done <"$manifest"
  cat "$run/Input"/*.png >/dev/null  # every tool reads from the page cache
  bytes=$(du -sb "$run/Input" | cut -f1)
  echo
  echo "== $set: $n files, $((bytes / 1024)) KiB of PNG"

  # The converter and the plain program run REPEAT times each, in turns, and keep their
  # fastest run: their ratio is the finest one measured. The others run once.
  best_wall="" best_work="" best_cpu="" best_plain="" best_plain_cpu=""
  for ((r = 0; r < repeat; ++r)); do
    run_plenwick "$run"
    best_wall=$(least "$wall" "$best_wall") best_work=$(least "$work" "$best_work")
    best_cpu=$(least "$cpu" "$best_cpu")
    rm -rf "$run/plain"
    timed "$plain" "$run/Input" "$run/plain" >"$run/plain.now"
    best_plain_cpu=$(least "$cpu" "$best_plain_cpu")
    if [[ "$(least "$seconds" "$best_plain")" == "$seconds" ]]; then
      best_plain=$seconds
      mv "$run/plain.now" "$run/plain.txt"
    fi
  done
  wall=$best_wall work=$best_work plenwick_cpu=$best_cpu plain_s=$best_plain plain_cpu=$best_plain_cpu
  variant_rows=()
  for variant in "${variants[@]}"; do
    rm -rf "$run/variant"
    timed "$plain" $variant "$run/Input" "$run/variant" >/dev/null
    variant_rows+=("plain $variant:$seconds:$(kib "$run/variant")")
  done
  rm -rf "$run/variant"
  timed magick_loop "$run/Input" "$run/imagemagick"
  magick_s=$seconds
  timed vips_loop "$run/Input" "$run/vips" "$manifest"
  vips_s=$seconds
  timed "$python" "$here/pil_tile.py" "$run/Input" "$run/pil"
  pil_s=$seconds

  printf '  %-22s %9s %9s %14s %14s %9s\n' tool seconds files/s "tool/Plenwick" "tool/files-only" "KiB out"
  printf '  %-22s %9s %9s %14s %14s %9s\n' "Plenwick (whole run)" "$wall" "$(rate "$n" "$wall")" 1.00 "$(ratio "$wall" "$work")" "$(kib "$run/Output")"
  printf '  %-22s %9s %9s %14s %14s\n' "Plenwick (files only)" "$work" "$(rate "$n" "$work")" "$(ratio "$work" "$wall")" 1.00
  for row in "plain:$plain_s:$(kib "$run/plain")" "${variant_rows[@]}" "imagemagick:$magick_s:$(kib "$run/imagemagick")" \
      "vips:$vips_s:$(kib "$run/vips")" "pil:$pil_s:$(kib "$run/pil")"; do
    IFS=: read -r label s size <<<"$row"
    printf '  %-22s %9s %9s %14s %14s %9s\n' "$label" "$s" "$(rate "$n" "$s")" "$(ratio "$s" "$wall")" "$(ratio "$s" "$work")" "$size"
  done
  echo "  processor seconds: Plenwick $plenwick_cpu, plain $plain_cpu (ratio $(ratio "$plenwick_cpu" "$plain_cpu"))"
  echo "  plain breakdown: $(cat "$run/plain.txt")"
  "$python" "$here/check_tiles.py" "$manifest" "$run/Output" plain="$run/plain" \
    imagemagick="$run/imagemagick" vips="$run/vips" pil="$run/pil"
  pairs=("whole run:$wall:$plain_s" "files only:$work:$plain_s")
  for pair in "${pairs[@]}"; do
    IFS=: read -r label p base <<<"$pair"
    summary+=("$(printf '%-7s %-11s %5d %9s %8s   %5s %-6s   %5s %-6s   %5s %-6s   %5s %-6s' \
      "$set" "$label" "$n" "$p" "$(rate "$n" "$p")" \
      "$(ratio "$p" "$base")" "$(awk -v a="$p" -v b="$base" 'BEGIN { print (a <= 1.15 * b ? "met" : "MISSED") }')" \
      "$(ratio "$magick_s" "$p")" "$(atleast "$(ratio "$magick_s" "$p")" 3)" \
      "$(ratio "$pil_s" "$p")" "$(atleast "$(ratio "$pil_s" "$p")" 1.5)" \
      "$(ratio "$vips_s" "$p")" "$(atleast "$(ratio "$vips_s" "$p")" 1.5)")")
  done
  summary+=("$(printf '%-7s %-11s %5d %9s %8s   %5s %-6s' "$set" "processor" "$n" "$plenwick_cpu" \
    "$(rate "$n" "$plenwick_cpu")" "$(ratio "$plenwick_cpu" "$plain_cpu")" \
    "$(awk -v a="$plenwick_cpu" -v b="$plain_cpu" 'BEGIN { print (a <= 1.15 * b ? "met" : "MISSED") }')")")
done

echo
echo "Plenwick against the targets: Plenwick/plain <= 1.15; imagemagick/Plenwick >= 3;"
echo "pil/Plenwick and vips/Plenwick >= 1.5 (ratios of seconds)"
printf '%-7s %-11s %5s %9s %8s   %-12s   %-12s   %-12s   %-12s\n' set Plenwick files seconds files/s \
  "Plen/plain" "magick/Plen" "pil/Plen" "vips/Plen"
for line in "${summary[@]}"; do echo "$line"; done
exit 0
