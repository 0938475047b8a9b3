#!/usr/bin/env bash
# The close trials (close_trials.sh) on the Linux build: closes by a termination signal
# without a display, and by the window's close button (WM_DELETE_WINDOW) on an X server of
# its own.
#   tests/close/run_linux.sh <Plenwick> <wine_check>
set -uo pipefail
program=$(realpath "${1:?the Plenwick program}")
check=$(realpath "${2:?the wine_check program}")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/support/checks.sh"

work=$(mktemp -d /tmp/plenwick-close.XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Larger than the Windows trials: on every core the Linux build is done in a moment.
CLOSE_PICTURE_COUNT=24 CLOSE_PICTURE_SIZE=1600
source "$root/tests/close/close_trials.sh"

trial_start() {
  cp "$program" "$1/Plenwick"
  (cd "$1" && exec ./Plenwick >log 2>&1 </dev/null) &
  pid=$!
}

trial_close() { kill -TERM "$pid" 2>/dev/null; }
(
  unset DISPLAY WAYLAND_DISPLAY
  close_trials "close trials, Linux build, SIGTERM" "${PLENWICK_CLOSE_TRIALS:-10}"
  close_series "close series, Linux build, SIGTERM" 3
  echo "$passed $failed" >"$work/counts"
)
read -r passed failed <"$work/counts" 2>/dev/null || failed=1

if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
  trial_close() { "$check" close Plenwick 5000 >/dev/null 2>&1; }
  close_trials "close trials, Linux build, the window's close" "${PLENWICK_CLOSE_TRIALS:-10}"
  close_series "close series, Linux build, the window's close" 3
else
  fail "Xvfb is not installed (scripts/setup.sh installs it)"
fi
echo "close trials: $passed passed, $failed failed"
((failed == 0))
