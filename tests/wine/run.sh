#!/usr/bin/env bash
# Runs the 32-bit Windows build under Wine on a virtual X screen of its own and checks it
# against the Linux build:
#   - the converter turns an Input folder beside it into tiles whose pixels equal the Linux
#     build's, shows the progress screen (a capture of the window equals the Linux build's
#     final frame buffer), waits for a key and ends with exit code 0 after one;
#   - "/p 0" ends at once with exit code 0;
#   - an unknown argument shows the help box, which a watchdog reads and dismisses; exit 0;
#   - without an Input folder the error box comes, is read and dismissed; exit 1 (not every
#     picture was converted); so does the runtime error box of a picture that cannot be
#     read, which names the file;
#   - the raster probe draws the same pixels in both builds at every SIMD level;
#   - the portable unit tests (raster, discs, input), built for 32-bit Windows, pass;
#   - the example program, held at one frame, shows the Linux build's picture by itself.
#
#   tests/wine/run.sh <Linux build folder> <Windows build folder> [<Windows tests build>]
#
# The portable unit tests' Windows programs come from a build of their own (the posix
# thread model, see cmake/mingw-i686.cmake); by default "<Windows build folder>-tests".
#
# Needs wine (with wine32), Xvfb and xdotool (scripts/wine_setup.sh installs them). Exit
# code 0 when every check passed, 1 when one failed, 77 when Wine is not installed or cannot
# run on this machine (the checks were not run). Needs no display and no standard input:
# it starts its own Xvfb.
set -uo pipefail

linux_build=$(cd "${1:?Linux build folder}" && pwd)
windows_build=$(cd "${2:?Windows build folder}" && pwd)
windows_tests_build=${3:-$windows_build-tests}
root=$(cd "$(dirname "$0")/../.." && pwd)

exe="$windows_build/bin/Plenwick.exe"
watch_exe="$windows_build/bin/box_watch.exe"
probe_exe="$windows_build/bin/raster_probe.exe"
probe="$linux_build/wine/raster_probe"
keeper="$linux_build/wine/plenwick_frame_keeper"
check="$linux_build/wine/wine_check"
for file in "$exe" "$watch_exe" "$probe_exe" "$probe" "$keeper" "$check"; do
  [[ -x "$file" || -f "$file" ]] || { echo "wine: $file is missing; build both first"; exit 1; }
done

source "$root/tests/wine/wine_env.sh"

# A folder holding the Windows program and, when asked, the sample pictures.
program_folder() {
  local folder="$work/$1"
  mkdir -p "$folder"
  cp "$exe" "$folder/Plenwick.exe"
  case "${2:-}" in
    with-input) cp -r "$root/samples/Input" "$folder/Input" ;;
    broken-input) mkdir -p "$folder/Input" && echo "not a picture" >"$folder/Input/broken.png" ;;
  esac
  echo "$folder"
}

# --- every raster routine, against the Linux build ---------------------------------------
mkdir -p "$work/probe-linux" "$work/probe-windows"
(cd "$work/probe-linux" && "$probe" . >levels 2>&1)
(cd "$work/probe-windows" && wine "$probe_exe" . >levels 2>&1 </dev/null)
levels=$(tr -d '\r' <"$work/probe-windows/levels" | xargs)
same=1
for level in $(cat "$work/probe-linux/levels"); do
  cmp -s "$work/probe-linux/raster_$level.raw" "$work/probe-windows/raster_$level.raw" || same=0
done
if ((same)) && [[ "$levels" == "$(xargs <"$work/probe-linux/levels")" ]]; then
  pass "raster probe: same pixels in both builds at every level ($levels)"
else
  fail "raster probe differs" "Linux levels: $(xargs <"$work/probe-linux/levels")" \
    "Windows levels: $levels"
fi

# --- the portable unit tests as 32-bit Windows programs -----------------------------------
for test in base render disc input pngwrite; do
  program="$windows_tests_build/bin/wine_test_$test.exe"
  if [[ ! -f "$program" ]]; then
    fail "unit tests $test: $program was not built (no GoogleTest sources?)"
    continue
  fi
  if wine "$program" --gtest_brief=1 >"$work/test_$test.log" 2>&1 </dev/null; then
    pass "unit tests $test under Wine: $(grep -o '[0-9]* tests\? from [0-9]* test suites\?' "$work/test_$test.log" | head -1)"
  else
    fail "unit tests $test under Wine" "$(grep -vE '^Running main|^\[==' "$work/test_$test.log" | head -40)"
  fi
done

# --- the conversion, against the Linux build ------------------------------------------
echo "wine: converting samples/Input with both builds"
reference="$work/linux"
mkdir -p "$reference"
cp "$keeper" "$reference/"
cp -r "$root/samples/Input" "$reference/Input"
(cd "$reference" && env -u DISPLAY PLENWICK_FRAME_FILE="$reference/frame.ppm" \
  ./plenwick_frame_keeper </dev/null >"$reference/log" 2>&1)
if [[ ! -s "$reference/frame.ppm" ]]; then
  fail "Linux reference run" "$(cat "$reference/log")"
fi

folder=$(program_folder convert with-input)
start=$(seconds)
run_until_finished "$folder/Plenwick.exe" "$folder/log"
if ((finished)); then
  pass "progress screen reaches \"Process Finished - press any key!\" ($(elapsed "$start") s)"
else
  fail "the run did not reach its last line" "$(cat "$folder/log")"
fi

# The pointer goes into the window: with no window manager the keyboard follows it, and
# the events also make Wine put the window's latest pixels on the screen.
window=$(xdotool search --name '^Plenwick$' 2>/dev/null | head -1)
[[ -n "$window" ]] && xdotool mousemove --window "$window" 160 87
same=0
for _ in $(seq 20); do
  "$check" capture Plenwick "$work/screen.ppm" 5000 && cmp -s "$work/screen.ppm" "$reference/frame.ppm" && { same=1; break; }
  sleep 0.25
done
if ((same)); then
  pass "the window shows the Linux build's final frame buffer pixel for pixel"
else
  fail "the window differs from the Linux build's frame buffer" \
    "$(cmp "$work/screen.ppm" "$reference/frame.ppm" 2>&1 | head -1)"
  # PLENWICK_WINE_KEEP=<folder> keeps both pictures for a look.
  [[ -n "${PLENWICK_WINE_KEEP:-}" ]] && cp "$work/screen.ppm" "$reference/frame.ppm" "$PLENWICK_WINE_KEEP/"
fi

sleep 0.5
if kill -0 "$pid" 2>/dev/null; then
  pass "waits for a key"
  xdotool key space
  if wait_for "$pid" 20 && [[ "$status" == 0 ]]; then
    pass "a key ends it with exit code 0"
  else
    fail "after the key: exit code $status"
  fi
else
  wait "$pid"; status=$?
  fail "it ended without a key (exit code $status)" "$(cat "$folder/log")"
fi

tiles_ok=1
tiles=()
while IFS= read -r -d '' tile; do tiles+=("$(basename "$tile")"); done \
  < <(find "$reference/Output" -name '*.png' -print0 2>/dev/null)
expected=$(find "$root/samples/Input" -name '*.png' | wc -l)
if ((${#tiles[@]} != expected)); then
  tiles_ok=0; fail "the Linux build wrote ${#tiles[@]} tiles of $expected"
fi
written=$(find "$folder/Output" -name '*.png' 2>/dev/null | wc -l)
if ((written != expected)); then
  tiles_ok=0; fail "the Windows build wrote $written tiles of $expected"
fi
for tile in "${tiles[@]}"; do
  if ! result=$("$check" same-pixels "$reference/Output/$tile" "$folder/Output/$tile" 2>&1); then
    tiles_ok=0; fail "tile \"$tile\" differs" "$result"
  fi
done
((tiles_ok)) && pass "$expected tiles, every pixel equal to the Linux build's"

# --- run modes that need no person -------------------------------------------------------
folder=$(program_folder preview-zero with-input)
wine "$folder/Plenwick.exe" /p 0 >"$folder/log" 2>&1 </dev/null &
pid=$!
if wait_for "$pid" 30 && [[ "$status" == 0 && ! -e "$folder/Output" && ! -s "$folder/log" ]]; then
  pass "\"/p 0\" ends at once with exit code 0 and does nothing"
else
  fail "\"/p 0\": exit code $status" "$(ls "$folder")" "$(cat "$folder/log")"
fi

# A box is seen by the watchdog, its text printed, and dismissed; the program then ends,
# with exit code EXIT (default 0).
expect_box() {
  local name=$1 caption=$2 text=$3
  shift 3
  local folder watch_pid
  folder=$(program_folder "$name" "${WITH_INPUT:-}")
  cp "$watch_exe" "$folder/"
  wine "$folder/box_watch.exe" "$caption" 20000 >"$folder/box" 2>&1 </dev/null &
  watch_pid=$!
  wine "$folder/Plenwick.exe" "$@" >"$folder/log" 2>&1 </dev/null &
  pid=$!
  wait_for "$watch_pid" 30
  local watch_status=$status
  wait_for "$pid" 30
  local want=${EXIT:-0}
  if [[ "$watch_status" == 0 && "$status" == "$want" ]] && grep -qF -- "$text" "$folder/box"; then
    pass "$name: box \"$caption\" saying \"$text\" seen and dismissed, exit code $want"
  else
    fail "$name: watchdog $watch_status, program exit code $status" "$(cat "$folder/box")"
  fi
}
WITH_INPUT=with-input expect_box "unknown argument" "    Brisovanta" "Exit - key Esc" /x
EXIT=1 expect_box "no Input folder" " Error:" "No *.png files found in Input Directory"
# The load fails on the process thread: the box, then the close ends that thread inside
# its SendMessageW and the program ends normally.
WITH_INPUT=broken-input EXIT=1 expect_box "unreadable picture" "Process Runtime Error" \
  "Input\\broken.png"

# --- the example program, against the Linux build ----------------------------------------
# Held at frame 12 by PLENWICK_SAMPLE_STOP (and without the two parts the platforms make
# differently: PLENWICK_SAMPLE_PLAIN), both builds must show the same picture, and the
# Windows build must show it by itself: the pointer stays outside the window until the
# capture, so nothing but Present puts the process thread's frames on the screen.
sample_exe="$windows_build/bin/plenwick_sample.exe"
sample="$linux_build/bin/plenwick_sample"
run_sample() {  # <name> <command...>: runs it until frame 12 and captures its window
  local name=$1
  shift
  xdotool mousemove 0 0
  PLENWICK_SAMPLE_STOP=12 PLENWICK_SAMPLE_PLAIN=1 "$@" >"$work/$name.log" 2>&1 </dev/null &
  pid=$!
  local i
  for ((i = 0; i < 300; i++)); do
    grep -q "frame 12" "$work/$name.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
}
# The sample's window captured into <capture> until it is <reference> byte for byte (the
# Windows build's first frames may still be on their way): $same is 1 when it came.
capture_until_same() {
  local capture=$1 reference=$2
  same=0
  for _ in $(seq 40); do
    "$check" capture "Plenwick Sample" "$capture" 5000 && cmp -s "$capture" "$reference" && {
      same=1
      return
    }
    sleep 0.25
  done
}
end_sample() {  # the pointer goes in (the keyboard follows it), then Escape
  local window
  window=$(xdotool search --name '^Plenwick Sample$' 2>/dev/null | head -1)
  [[ -n "$window" ]] && xdotool mousemove --window "$window" 5 5 && sleep 0.2 && xdotool key Escape
  wait_for "$pid" 20
}
if [[ -x "$sample" && -f "$sample_exe" ]]; then
  run_sample sample-linux "$sample"
  sleep 0.5
  "$check" capture "Plenwick Sample" "$work/sample-linux.ppm" 5000
  end_sample
  linux_status=$status
  run_sample sample-windows wine "$sample_exe"
  capture_until_same "$work/sample-windows.ppm" "$work/sample-linux.ppm"
  if ((same)); then
    pass "example program: frame 12 on screen by itself, pixel for pixel the Linux build's"
  else
    fail "example program: the Windows build's window differs from the Linux build's" \
      "$(cmp "$work/sample-windows.ppm" "$work/sample-linux.ppm" 2>&1 | head -1)" \
      "$(tail -3 "$work/sample-windows.log")"
    [[ -n "${PLENWICK_WINE_KEEP:-}" ]] && cp "$work/sample-windows.ppm" "$work/sample-linux.ppm" "$PLENWICK_WINE_KEEP/"
  fi
  end_sample
  if [[ "$status" == 0 && "$linux_status" == 0 ]]; then
    pass "example program: Escape ends both builds with exit code 0"
  else
    fail "example program: exit codes Linux $linux_status, Windows $status"
  fi
else
  fail "example program: $sample or $sample_exe is missing"
fi

# --- the checks kept in parts/, one file each, sourced in name order ----------------------
for part in "$root"/tests/wine/parts/*.sh; do
  [[ -e "$part" ]] || continue
  source "$part"
done

echo "wine: $passed passed, $failed failed"
((failed == 0))
