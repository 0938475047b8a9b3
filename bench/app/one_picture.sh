#!/usr/bin/env bash
# What a run costs around its files: Plenwick over a folder of one small picture, no
# display, standard input at its end (so the key wait at the end ends on its own), REPEAT
# times (default 10). Prints each run's whole time, then the median and the fastest less the
# two fixed 750 ms pauses, and how long the program's own clock says each paused line was
# up. Everything above the pauses is start-up, listing, the tile, the key wait and the exit.
#   bash bench/app/one_picture.sh        (BUILD=, default build/, holds bin/Plenwick)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
repeat=${REPEAT:-10}
[[ -x $build/bin/Plenwick ]] || { echo "no $build/bin/Plenwick: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Input"
cp "$build/bin/Plenwick" "$work/"
python3 - "$work/Input/one.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + bytes(v for x in range(32) for v in (x * 8, y * 8, 128)) for y in range(32))
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 32, 32, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
times=()
for ((i = 0; i < repeat; ++i)); do
  start=$(date +%s.%N)
  env -u DISPLAY -u WAYLAND_DISPLAY PLENWICK_WORK_TIME=1 "$work/Plenwick" </dev/null \
    >/dev/null 2>"$work/err.txt"
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  shown=$(awk '$1 == "work" { print $7, $8 }' "$work/err.txt")
  echo "run $((i + 1)): ${t} s, lines up ${shown} s"
  times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -n | awk '
  { t[NR] = $1 }
  END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "median %.3f s, less the pauses %.0f ms; fastest %.3f s, less the pauses %.0f ms\n",
      m, (m - 1.5) * 1000, t[1], (t[1] - 1.5) * 1000
  }'
