#!/usr/bin/env bash
# Every C++ source follows .clang-format: lists the files the formatter would change and
# fails if there is one. Fix with: clang-format -i --style=file <files>
#   tests/layout/check_format.sh <source root>
set -uo pipefail
root="${1:?source root}"
cd "$root" || exit 1
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is missing (scripts/setup.sh installs it)"
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
unformatted=()
for f in "${files[@]}"; do
  clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]} > 0)); then
  printf 'format: not as .clang-format lays it out: %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format: ${#files[@]} sources as .clang-format lays them out"
