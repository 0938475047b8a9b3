#!/usr/bin/env bash
# The libraries depend on one another one way only. Each folder may include the headers of
# the folders listed for it and no others; a line that breaks the rule is printed and the
# check fails.
#   tests/layout/check_includes.sh <source root>
set -uo pipefail
root="${1:?source root}"
declare -A allowed=(
  [base]="base"
  [pngwrite]="pngwrite base"
  [render]="render base"
  [input]="input base"
  [sprite]="sprite render base"
  [imageio]="imageio sprite render base"
  [host]="host imageio sprite input render base"
  [app]="app host imageio sprite input render pngwrite base"
)
# Portable folders also never reach for the platform; the PNG writer only in the backend of
# its threads for Windows.
portable="base render input sprite"
status=0
for dir in "${!allowed[@]}"; do
  pattern=$(sed 's/ /|/g' <<<"${allowed[$dir]}")
  while IFS= read -r line; do
    echo "layout: $line"
    status=1
  done < <(grep -rnE '#include "[a-z0-9_]+/' "$root/$dir" --include='*.h' --include='*.cpp' |
             grep -vE "#include \"($pattern)/")
done
for dir in $portable; do
  while IFS= read -r line; do
    echo "layout: platform header in portable code: $line"
    status=1
  done < <(grep -rnE '#include <(windows|gdiplus|shellapi|shlwapi|mmsystem|SDL|X11/)' "$root/$dir" --include='*.h' --include='*.cpp')
done
while IFS= read -r line; do
  echo "layout: platform header in the PNG writer outside its Win32 threads: $line"
  status=1
done < <(grep -rnE '#include <(windows|gdiplus|shellapi|shlwapi|mmsystem|SDL|X11/)' "$root/pngwrite" --include='*.h' --include='*.cpp' |
           grep -v '^[^:]*/threads_win32\.cpp:')
# compat/: its win32 half never includes its gdiplus half, and neither includes the framework.
while IFS= read -r line; do
  echo "layout: compat's win32 half includes its gdiplus half: $line"
  status=1
done < <(grep -rnE '#include "(compat/)?gdiplus/' "$root/compat/win32" --include='*.h' --include='*.cpp')
while IFS= read -r line; do
  echo "layout: compat includes the framework: $line"
  status=1
done < <(grep -rnE '#include "(host|app|render|sprite|imageio|input)/' "$root/compat" --include='*.h' --include='*.cpp')
((status == 0)) && echo "layout: every include follows the one-way rule"
exit $status
