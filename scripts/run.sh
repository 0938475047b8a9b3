#!/usr/bin/env bash
# Installs what is missing, builds Plenwick and runs it on the sample pictures of
# samples/Input. The tiles land in build/bin/Output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux
cmake --build --preset linux --target Plenwick
# The program converts the folder "Input" beside it into the folder "Output" beside it.
rm -rf build/bin/Input
cp -r samples/Input build/bin/Input
echo "Converting build/bin/Input into build/bin/Output (press a key in the window, or here, at the end)"
./build/bin/Plenwick
echo "Tiles written to $PWD/build/bin/Output:"
ls -l build/bin/Output
