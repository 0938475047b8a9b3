#!/usr/bin/env bash
# Long fuzzing runs with libFuzzer (clang, address and undefined-behaviour sanitizers):
#   bash scripts/fuzz_long.sh SECONDS [TARGET...]
# Builds the fuzz targets in build-fuzz, then runs each target (all of them when none is
# named) for SECONDS, at most PLENWICK_FUZZ_JOBS (default 6) at once, each on one core.
# Each target grows a working corpus in build-fuzz/corpus/<target> from the seeds of
# tests/fuzz/corpus and the conformance suites; findings go to build-fuzz/findings/<target>.
# Prints runs, edges and findings per target; exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz_long.sh SECONDS [TARGET...]}
shift
all=(header load png png_crc jpeg gif tiff bmp names command_line pattern)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
jobs=${PLENWICK_FUZZ_JOBS:-6}
root=$PWD
fixtures=${PLENWICK_FIXTURE_DIR:-$root/build-deps/fixtures}  # scripts/setup.sh unpacks them
# The preset fuzz (CMakePresets.json): clang, RelWithDebInfo, in build-fuzz.
cmake --preset fuzz -DPLENWICK_FIXTURE_DIR="$fixtures" >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

seeds_of() {
  local c=$root/tests/fuzz/corpus
  case $1 in
    header | load)
      echo "$c/png $c/jpeg $c/gif $c/tiff $c/bmp $fixtures/pngsuite $fixtures/gdk-pixbuf" \
        "$root/tests/imageio/resources"
      ;;
    png | png_crc) echo "$c/png $fixtures/pngsuite" ;;
    gif) echo "$c/gif $fixtures/gdk-pixbuf/gif-test-suite" ;;
    *) echo "$c/$1" ;;
  esac
}

run_one() {
  local target=$1 work=$root/build-fuzz/corpus/$1 found=$root/build-fuzz/findings/$1
  mkdir -p "$work" "$found"
  local seeds=()
  for s in $(seeds_of "$target"); do [[ -d $s ]] && seeds+=("$s"); done
  # -merge first folds the seeds into the working corpus, so a run starts from all of them.
  "$root/build-fuzz/tests/fuzz/fuzz_$target" -merge=1 "$work" "${seeds[@]}" \
    >"$found/merge.log" 2>&1 || true
  (cd "$found" && "$root/build-fuzz/tests/fuzz/fuzz_$target" "$work" \
    -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$found/" >"$found/run.log" 2>&1) || true
}
export -f run_one seeds_of
export root seconds fixtures
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-14s %12s %8s %s\n' target runs edges findings
for target in "${targets[@]}"; do
  log=$root/build-fuzz/findings/$target/run.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  findings=$(find "$root/build-fuzz/findings/$target" -name 'crash-*' -o -name 'leak-*' \
    -o -name 'oom-*' -o -name 'timeout-*' | wc -l)
  printf '%-14s %12s %8s %s\n' "$target" "$runs" "$edges" "$findings"
  ((findings == 0)) || status=1
done
exit "$status"
