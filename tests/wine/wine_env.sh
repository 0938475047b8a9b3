# The Wine run's surroundings, for the scripts that run the Windows build: sourced, it
# checks that the tools are there (exit 77 when one is missing), makes a work folder
# ($work, removed at exit with everything started here), starts an X server of its own
# (DISPLAY) and a fresh 32-bit prefix (WINEPREFIX), and defines the helpers the checks use:
#   pass <what>, fail <what> [detail lines...]   count into $passed and $failed
#   wait_for <pid> <seconds>                     the exit code lands in $status
#   seconds, elapsed <start>                     wall-clock time
# Needs no display and no standard input.

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

for tool in wine wineserver wineboot Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine: SKIPPED - $tool is not installed (scripts/wine_setup.sh installs it); the Windows build was not run"
    exit 77
  fi
done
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
