# --- a close at any moment ends the program ----------------------------------------------
# The window's close (WM_CLOSE, as its close button sends it) at moments of the close table
# on large pictures: the process ends with exit code 1, leaving only complete tiles; and
# three closes of a conversion of 48 of them, which end the process thread without a kill.
close_exe="$windows_build/bin/close_window.exe"
source "$root/tests/close/close_trials.sh"
trial_start() {
  cp "$exe" "$1/Plenwick.exe"
  (cd "$1" && exec wine "$1/Plenwick.exe" >"$1/log" 2>&1 </dev/null) &
  pid=$!
}
trial_close() {
  local caption=""
  case "$1" in
    box-runtime) caption="Process Runtime Error" ;;
    box-error) caption=" Error:" ;;
  esac
  wine "$close_exe" Plenwick "$caption" >/dev/null 2>&1 </dev/null
}
# A program that did not end is still in the prefix: end it before the next trial.
trial_reap() { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; }
close_trials "close trials, Windows build" "${PLENWICK_CLOSE_TRIALS:-20}"
close_series "close series, Windows build" 3
