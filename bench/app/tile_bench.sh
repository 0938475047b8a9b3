#!/usr/bin/env bash
# Times the converter against other ways of making the same 2 x 2 mirror tiles, on the
# same batches of pictures, in one run. One file at a time:
#   Plenwick      one process over the folder, no display, PLENWICK_THREADS=1
#   plain         bench_plain_tile: the same codec calls with nothing around them
#   imagemagick   a shell loop over convert-im6.q16, one process a file
#   vips          a shell loop over vips embed --extend mirror, one process a file
#   pil           one Python process with PIL
# On every core (nproc):
#   Plenwick      PLENWICK_THREADS=1, 2, 4, 8, 16 (capped at nproc) and unset (all), with
#                 the peak resident memory of each run
#   plain         bench_plain_tile --threads nproc: whole files on every thread
#   imagemagick   the same convert-im6.q16 command under xargs -P nproc
#   vips          the same vips embed command under xargs -P nproc
# then checks that their tiles have the same pixels as the converter's, and prints tables
# and a summary against the targets; last, when the Windows program is built, it runs it
# under Wine on the same sets (wine_tiles.sh). It measures and never passes or fails.
#
#   bench/app/tile_bench.sh                  all three sets: 300 icons, 100 medium, 20 large
#   QUICK=1 bench/app/tile_bench.sh          60, 20 and 4 of the same pictures
#   SETS="icons medium" bench/app/tile_bench.sh  (also: photos, 10 photographs through JPEG)
#   REPEAT=3 (default 2): runs of Plenwick (at each thread count) and of the plain
#     program, the fastest kept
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
source "$here/common.sh"
python=/usr/bin/python3  # Debian's, where python3-pil is installed
cores=$(nproc)
# The thread counts Plenwick runs with, besides the default (one per processor).
thread_counts=()
for t in 1 2 4 8 16; do
  ((t > cores)) && t=$cores
  [[ " ${thread_counts[*]} " == *" $t "* ]] || thread_counts+=("$t")
done

declare -A count
if [[ "${QUICK:-0}" != 0 ]]; then
  count=([icons]=60 [medium]=20 [large]=4 [photos]=2)
else
  count=([icons]=300 [medium]=100 [large]=20 [photos]=10)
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

# Peak resident memory of a Plenwick run, from Debian's time (the shell's own time cannot
# tell it); "-" without it.
gnu_time=/usr/bin/time
[[ -x "$gnu_time" ]] || { gnu_time=""; echo "tile_bench: no $gnu_time, no peak memory (scripts/setup.sh --bench-tools)"; }

repeat=${REPEAT:-2}
# Other encoder settings for the plain program, comma-separated, to show what the shipping
# ones cost; VARIANTS="" runs none.
IFS=, read -r -a variants <<<"${VARIANTS---filter 2}"
kib() { du -sk --apparent-size "$1" | cut -f1; }
bytes_of() { du -sb --apparent-size "$1" | cut -f1; }

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s <= 0) print "-"; else if (n / s >= 100) printf "%.0f", n / s; else printf "%.3g", n / s }'; }
most() { [[ -z "$2" ]] && echo "$1" || awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
atleast() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b ? "met" : "MISSED") }'; }
atmost() { awk -v a="$1" -v b="$2" 'BEGIN { print (a != "-" && a <= b ? "met" : "MISSED") }'; }
mib() { awk -v k="$1" 'BEGIN { if (k ~ /^[0-9]+$/) printf "%.0f", k / 1024; else print "-" }'; }

# Seconds of wall clock and of processor (user + system, every process of the command).
# The processor time is the steadier figure on a busy machine, and it leaves out waits.
clock_file=$(mktemp)
memory_file=$(mktemp)
trap 'rm -f "$clock_file" "$memory_file"' EXIT
read_clock() {  # sets seconds and cpu from the shell's time report
  read -r seconds user system <"$clock_file"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
}

run_plenwick() {  # run folder, threads ("" for the default); sets wall, work (the files alone), cpu, peak (KiB)
  local run=$1 threads=$2 TIMEFORMAT='%3R %3U %3S'
  local setting=(-u PLENWICK_THREADS)
  [[ -n "$threads" ]] && setting=("PLENWICK_THREADS=$threads")
  rm -rf "$run/Output"
  echo - >"$memory_file"
  # The files' time is the program's own (PLENWICK_WORK_TIME: see common.sh). GNU time
  # measures the converter's process alone (env replaces itself with it).
  { time (cd "$run" && ${gnu_time:+"$gnu_time" -o "$memory_file" -f %M} env -u DISPLAY "${setting[@]}" \
    PLENWICK_WORK_TIME=1 ./Plenwick </dev/null >"$run/plenwick.log" 2>"$run/work.txt"); } 2>"$clock_file"
  read_clock
  cat "$run/work.txt" >>"$run/errors.txt"
  wall=$seconds
  peak=$(tail -n 1 "$memory_file")
  work=$(work_time "$run/work.txt")
}

timed() {  # command...; sets seconds and cpu
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" 2>>"$run/errors.txt"; } 2>"$clock_file"
  read_clock
}

plenwick_best() {  # run folder, threads ("" for all); REPEAT runs, sets best_* (fastest; peak: the largest)
  local r
  best_wall="" best_work="" best_cpu="" best_peak=""
  for ((r = 0; r < repeat; ++r)); do
    run_plenwick "$1" "$2"
    best_wall=$(least "$wall" "$best_wall") best_work=$(least "$work" "$best_work")
    best_cpu=$(least "$cpu" "$best_cpu") best_peak=$(most "$peak" "$best_peak")
  done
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

# The same commands, as many at once as there are processors.
magick_parallel() {  # input folder, output folder, manifest
  local name rest
  while read -r name rest; do printf '%s\0' "$name"; done <"$3" |
    xargs -0 -P "$cores" -I{} convert-im6.q16 "$1/{}" \( +clone -flop \) +append \( +clone -flip \) -append "$2/{}"
}

vips_parallel() {  # input folder, output folder, manifest; vips takes its option before the rest
  local name w h alpha
  while read -r name w h alpha; do
    printf '%s\0' "$1/$name" "$2/$name" 0 0 $((2 * w)) $((2 * h))
  done <"$3" | xargs -0 -n 6 -P "$cores" vips embed --extend mirror
}

summary=() parallel_summary=()
echo "tile_bench: $(nproc) cores, $(uname -r); pictures and tiles in $scratch"
for set in $sets; do
  n=${count[$set]:-}
  [[ -n "$n" ]] || { echo "unknown set $set"; continue; }
  pictures=$scratch/pictures/$set
  "$python" "$here/make_pictures.py" "$pictures" "$set" "$n" || continue
  run=$scratch/run/$set
  rm -rf "$run"
  mkdir -p "$run/Input" "$run/plain" "$run/imagemagick" "$run/vips" "$run/pil" "$run/imagemagick-P" "$run/vips-P"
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

  # One file at a time. The converter and the plain program run REPEAT times each, in
  # turns, and keep their fastest run: their ratio is the finest one measured. The others
  # run once. PLENWICK_THREADS=1 keeps the plain program's encoder on one thread too.
  best_wall="" best_work="" best_cpu="" best_peak="" best_plain="" best_plain_cpu=""
  for ((r = 0; r < repeat; ++r)); do
    run_plenwick "$run" 1
    best_wall=$(least "$wall" "$best_wall") best_work=$(least "$work" "$best_work")
    best_cpu=$(least "$cpu" "$best_cpu") best_peak=$(most "$peak" "$best_peak")
    rm -rf "$run/plain"
    PLENWICK_THREADS=1 timed "$plain" "$run/Input" "$run/plain" >"$run/plain.now"
    best_plain_cpu=$(least "$cpu" "$best_plain_cpu")
    if [[ "$(least "$seconds" "$best_plain")" == "$seconds" ]]; then
      best_plain=$seconds
      mv "$run/plain.now" "$run/plain.txt"
    fi
  done
  seq_wall=$best_wall seq_work=$best_work plenwick_cpu=$best_cpu plain_s=$best_plain plain_cpu=$best_plain_cpu
  declare -A t_wall=([1]=$seq_wall) t_work=([1]=$seq_work) t_cpu=([1]=$plenwick_cpu) t_peak=([1]=$best_peak)
  mv "$run/Output" "$run/plenwick-1"
  variant_rows=()
  for variant in "${variants[@]}"; do
    rm -rf "$run/variant"
    PLENWICK_THREADS=1 timed "$plain" $variant "$run/Input" "$run/variant" >/dev/null
    variant_rows+=("plain $variant:$seconds:$(kib "$run/variant")")
  done
  rm -rf "$run/variant"
  timed magick_loop "$run/Input" "$run/imagemagick"
  magick_s=$seconds
  timed vips_loop "$run/Input" "$run/vips" "$manifest"
  vips_s=$seconds
  timed "$python" "$here/pil_tile.py" "$run/Input" "$run/pil"
  pil_s=$seconds

  # Every core. Plenwick at each thread count, then with the default (all) in turns with
  # the plain program on every thread; the last run's Output is the reference the tiles
  # are checked against.
  for t in "${thread_counts[@]}"; do
    ((t == 1)) && continue
    plenwick_best "$run" "$t"
    t_wall[$t]=$best_wall t_work[$t]=$best_work t_cpu[$t]=$best_cpu t_peak[$t]=$best_peak
  done
  best_wall="" best_work="" best_cpu="" best_peak="" best_plain_all="" best_plain_all_cpu=""
  for ((r = 0; r < repeat; ++r)); do
    rm -rf "$run/plain-all"
    timed env -u PLENWICK_THREADS "$plain" --threads "$cores" "$run/Input" "$run/plain-all" >"$run/plain.now"
    best_plain_all_cpu=$(least "$cpu" "$best_plain_all_cpu")
    if [[ "$(least "$seconds" "$best_plain_all")" == "$seconds" ]]; then
      best_plain_all=$seconds
      mv "$run/plain.now" "$run/plain-all.txt"
    fi
    run_plenwick "$run" ""
    best_wall=$(least "$wall" "$best_wall") best_work=$(least "$work" "$best_work")
    best_cpu=$(least "$cpu" "$best_cpu") best_peak=$(most "$peak" "$best_peak")
  done
  rm -f "$run/plain.now"
  t_wall[all]=$best_wall t_work[all]=$best_work t_cpu[all]=$best_cpu t_peak[all]=$best_peak
  # The whole run less its two fixed 750 ms pauses (after "Process Started" and "Files
  # Found"): the start, the scan and the exit count, the waits do not.
  all_wall=$best_wall all_work=$best_work all_unpaused=$(awk -v w="$best_wall" 'BEGIN { printf "%.3f", w - 1.5 }')
  plain_all_s=$best_plain_all plain_all_cpu=$best_plain_all_cpu
  timed magick_parallel "$run/Input" "$run/imagemagick-P" "$manifest"
  magick_par_s=$seconds
  timed vips_parallel "$run/Input" "$run/vips-P" "$manifest"
  vips_par_s=$seconds

  echo "  one file at a time (Plenwick with PLENWICK_THREADS=1):"
  printf '  %-22s %9s %9s %14s %14s %9s\n' tool seconds files/s "tool/Plenwick" "tool/files-only" "KiB out"
  printf '  %-22s %9s %9s %14s %14s %9s\n' "Plenwick (whole run)" "$seq_wall" "$(rate "$n" "$seq_wall")" 1.00 "$(ratio "$seq_wall" "$seq_work")" "$(kib "$run/plenwick-1")"
  printf '  %-22s %9s %9s %14s %14s\n' "Plenwick (files only)" "$seq_work" "$(rate "$n" "$seq_work")" "$(ratio "$seq_work" "$seq_wall")" 1.00
  for row in "plain:$plain_s:$(kib "$run/plain")" "${variant_rows[@]}" "imagemagick:$magick_s:$(kib "$run/imagemagick")" \
      "vips:$vips_s:$(kib "$run/vips")" "pil:$pil_s:$(kib "$run/pil")"; do
    IFS=: read -r label s size <<<"$row"
    printf '  %-22s %9s %9s %14s %14s %9s\n' "$label" "$s" "$(rate "$n" "$s")" "$(ratio "$s" "$seq_wall")" "$(ratio "$s" "$seq_work")" "$size"
  done
  echo "  processor seconds: Plenwick $plenwick_cpu, plain $plain_cpu (ratio $(ratio "$plenwick_cpu" "$plain_cpu"))"
  echo "  plain breakdown: $(cat "$run/plain.txt")"

  echo "  Plenwick by threads (speed-up against PLENWICK_THREADS=1; peak resident memory of the process):"
  printf '  %-10s %9s %9s %9s %9s %9s %11s %9s\n' threads "whole s" "files s" files/s speed-up "(whole)" "processor s" "peak MiB"
  for t in "${thread_counts[@]}" all; do
    label=$t
    [[ $t == all ]] && label="all ($cores)"
    printf '  %-10s %9s %9s %9s %9s %9s %11s %9s\n' "$label" "${t_wall[$t]}" "${t_work[$t]}" "$(rate "$n" "${t_work[$t]}")" \
      "$(ratio "${t_work[1]}" "${t_work[$t]}")" "$(ratio "${t_wall[1]}" "${t_wall[$t]}")" "${t_cpu[$t]}" "$(mib "${t_peak[$t]}")"
  done

  echo "  on every core ($cores at once):"
  printf '  %-22s %9s %9s %14s %14s %9s\n' tool seconds files/s "tool/Plenwick" "tool/files-only" "KiB out"
  printf '  %-22s %9s %9s %14s %14s %9s\n' "Plenwick (whole run)" "$all_wall" "$(rate "$n" "$all_wall")" 1.00 "$(ratio "$all_wall" "$all_work")" "$(kib "$run/Output")"
  printf '  %-22s %9s %9s %14s %14s\n' "Plenwick (less pauses)" "$all_unpaused" "$(rate "$n" "$all_unpaused")" "$(ratio "$all_unpaused" "$all_wall")" "$(ratio "$all_unpaused" "$all_work")"
  printf '  %-22s %9s %9s %14s %14s\n' "Plenwick (files only)" "$all_work" "$(rate "$n" "$all_work")" "$(ratio "$all_work" "$all_wall")" 1.00
  for row in "plain --threads $cores:$plain_all_s:$(kib "$run/plain-all")" "imagemagick -P $cores:$magick_par_s:$(kib "$run/imagemagick-P")" \
      "vips -P $cores:$vips_par_s:$(kib "$run/vips-P")"; do
    IFS=: read -r label s size <<<"$row"
    printf '  %-22s %9s %9s %14s %14s %9s\n' "$label" "$s" "$(rate "$n" "$s")" "$(ratio "$s" "$all_wall")" "$(ratio "$s" "$all_work")" "$size"
  done
  echo "  processor seconds: Plenwick $best_cpu, plain --threads $cores $plain_all_cpu (ratio $(ratio "$best_cpu" "$plain_all_cpu"))"
  echo "  plain --threads $cores breakdown (seconds summed over the threads): $(cat "$run/plain-all.txt")"

  if diff -rq "$run/plenwick-1" "$run/Output" >/dev/null 2>&1; then
    echo "  check Plenwick: the same bytes with 1 thread and with all"
  else
    echo "  check Plenwick: DIFFERENT bytes with 1 thread and with all ($(diff -rq "$run/plenwick-1" "$run/Output" 2>&1 | wc -l) files)"
  fi
  "$python" "$here/check_tiles.py" "$manifest" "$run/Output" plain="$run/plain" \
    imagemagick="$run/imagemagick" vips="$run/vips" pil="$run/pil" plain-all="$run/plain-all" \
    magick-P="$run/imagemagick-P" vips-P="$run/vips-P"

  pairs=("whole run:$seq_wall:$plain_s" "files only:$seq_work:$plain_s")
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

  # Against the fastest parallel peer, ImageMagick's bytes and the plain program on every thread.
  peer=imagemagick peer_s=$magick_par_s
  [[ "$(least "$vips_par_s" "$magick_par_s")" == "$vips_par_s" ]] && peer=vips peer_s=$vips_par_s
  size_ratio=$(awk -v a="$(bytes_of "$run/Output")" -v b="$(bytes_of "$run/imagemagick-P")" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
  for pair in "whole run:$all_wall" "less pauses:$all_unpaused" "files only:$all_work"; do
    IFS=: read -r label p <<<"$pair"
    parallel_summary+=("$(printf '%-7s %-11s %5d %9s %8s   %-11s %5s %-6s   %6s %-6s   %5s %-6s   %8s' \
      "$set" "$label" "$n" "$p" "$(rate "$n" "$p")" "$peer" "$(ratio "$peer_s" "$p")" "$(atleast "$(ratio "$peer_s" "$p")" 2)" \
      "$size_ratio" "$(atmost "$size_ratio" 1.05)" \
      "$(ratio "$p" "$plain_all_s")" "$(atmost "$(ratio "$p" "$plain_all_s")" 1.3)" "$(mib "${t_peak[all]}")")")
  done
done

echo
echo "One file at a time, Plenwick with PLENWICK_THREADS=1 against the targets: Plenwick/plain"
echo "<= 1.15; imagemagick/Plenwick >= 3; pil/Plenwick and vips/Plenwick >= 1.5 (ratios of seconds)"
printf '%-7s %-11s %5s %9s %8s   %-12s   %-12s   %-12s   %-12s\n' set Plenwick files seconds files/s \
  "Plen/plain" "magick/Plen" "pil/Plen" "vips/Plen"
for line in "${summary[@]}"; do echo "$line"; done

echo
echo "On every core ($cores), Plenwick with all threads against the targets: fastest parallel"
echo "peer/Plenwick >= 2 (xargs -P $cores over ImageMagick or vips); Plenwick's bytes/ImageMagick's"
echo "<= 1.05; Plenwick/plain --threads $cores <= 1.3 (ratios of seconds); peak memory of the run."
echo "\"less pauses\": the whole run less its two 750 ms pauses"
printf '%-7s %-11s %5s %9s %8s   %-24s   %-13s   %-12s   %8s\n' set Plenwick files seconds files/s \
  "fastest peer/Plen" "bytes/magick" "Plen/plain" "peak MiB"
for line in "${parallel_summary[@]}"; do echo "$line"; done

# The Windows program under Wine on the same folders, when it is built (WINDOWS_BUILD,
# default build-windows/): its time against the Linux program's and its bytes.
if [[ -f "${WINDOWS_BUILD:-$root/build-windows}/bin/Plenwick.exe" ]]; then
  folders=()
  for set in $sets; do [[ -d "$scratch/run/$set/Input" ]] && folders+=("$scratch/run/$set"); done
  ((${#folders[@]})) && BUILD=$build "$here/wine_tiles.sh" "${folders[@]}"
fi
exit 0
