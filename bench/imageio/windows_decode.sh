#!/usr/bin/env bash
# Decode time per picture of the Windows build's two roads under Wine (its GDI+ is Wine's):
# decode_roads over the benchmark's pictures (bench/imageio/fetch_pictures.sh).
#   bench/imageio/windows_decode.sh [Windows build folder] [picture folder] [rounds]
#   (defaults: build-windows, build/bench-pictures, 5)
set -euo pipefail
build=${1:-build-windows}
pictures=${2:-build/bench-pictures}
rounds=${3:-5}
program="$build/bin/decode_roads.exe"
[[ -f "$program" ]] || { echo "windows_decode: $program is missing: build $build first"; exit 1; }
[[ -d "$pictures" ]] || { echo "windows_decode: no $pictures: run bench/imageio/fetch_pictures.sh"; exit 1; }
WINEDEBUG=-all wine "$program" "Z:$(cd "$pictures" && pwd)" "$rounds" </dev/null
