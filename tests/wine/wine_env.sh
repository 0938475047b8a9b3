# The Wine run's surroundings, for the scripts that run the Windows build: sourced, it
# checks that the tools are there (exit 77 when one is missing), makes a work folder
# ($work, removed at exit with everything started here), starts an X server of its own
# (DISPLAY) and a fresh 32-bit prefix (WINEPREFIX), and defines the helpers the checks use:
#   pass <what>, fail <what> [detail lines...]   count into $passed and $failed
#   wait_for <pid> <seconds>                     the exit code lands in $status
#   seconds, elapsed <start>                     wall-clock time
#   run_until_finished <exe> <log>               starts the converter under Wine (sets $pid)
#                                                and waits for its last line ($finished 1)
#   press_key_in_window                          the key that ends the run, into its window
# Needs no display and no standard input.

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

for tool in wine wineserver wineboot Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine: SKIPPED - $tool is not installed (scripts/wine_setup.sh installs it); the Windows build was not run"
    exit 77
  fi
done
# The Windows build is 32-bit: a kernel that runs no 32-bit programs (no IA-32 emulation)
# runs no Wine either, which the loader's "Exec format error" tells.
# (Read whole first: under pipefail a pipe into grep would take wine's own failure.)
wine_version=$(wine --version 2>&1 || true)
if [[ "$wine_version" == *"Exec format error"* ]]; then
  echo "wine: SKIPPED - this kernel runs no 32-bit programs (wine: Exec format error); the Windows build was not run"
  exit 77
fi
work=$(mktemp -d /tmp/plenwick-wine.XXXXXX)
xvfb_pid=""
cleanup() {
  # Only what this run started: the wineserver of its own prefix and its own X server.
  [[ -d "$work/prefix" ]] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh 32-bit prefix; no Mono and Gecko offers; no crash dialog, which would block.
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# A screen of our own on a display number Xvfb picks. Every Wine command of this run uses
# it, so the one wineserver always talks to the same display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
for _ in $(seq 100); do
  display_number=$(tr -dc 0-9 <"$work/display")
  [[ -n "$display_number" ]] && break
  sleep 0.1
done
if [[ -z "$display_number" ]]; then
  echo "wine: Xvfb did not start:"; cat "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$display_number"


start=$(seconds)
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "wine: the prefix could not be created:"; cat "$work/wineboot.log"; exit 1
fi
# Unmanaged windows: under a bare X server a managed top-level window takes 2 s to go.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wineserver -w
echo "wine: prefix ready in $(elapsed "$start") s ($(wine --version), display $DISPLAY)"

# Starts the Windows converter <exe> with its output in <log> and waits up to a minute for
# "Process Finished - press any key!": $finished is 1 when it came, 0 when the program
# ended or the time ran out first; $pid is the program's (Wine's) process.
run_until_finished() {
  local exe=$1 log=$2
  wine "$exe" >"$log" 2>&1 </dev/null &
  pid=$!
  finished=0
  for _ in $(seq 600); do
    grep -q "Process Finished - press any key!" "$log" && { finished=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
}

# With no window manager the keyboard follows the pointer: into the converter's window,
# then the key its last line asks for.
press_key_in_window() {
  local window
  window=$(xdotool search --name '^Plenwick$' 2>/dev/null | head -1)
  [[ -n "$window" ]] && xdotool mousemove --window "$window" 160 87 && sleep 0.2
  xdotool key space
}
