#!/usr/bin/env bash
# The libraries depend on one another one way only, and so do the files inside host/,
# app/ and compat/win32/. Each folder may include the headers of the folders listed for it
# and no others; each file of host/, app/ and compat/win32/ (a header and its source share a
# name) the headers of its folder listed for its name. Every table must itself run one way:
# a name that reaches itself through others is a circle. A line that breaks a rule is
# printed and the check fails.
#   tests/layout/check_includes.sh <source root>
set -uo pipefail
root="${1:?source root}"
declare -A allowed=(
  [base]="base"
  [sync]="sync"
  [pngwrite]="pngwrite sync base"
  [render]="render base"
  [input]="input base"
  [sprite]="sprite render base"
  [files]="files base"
  [imageio]="imageio files render base"
  [host]="host imageio sprite input render sync base"
  [app]="app host imageio files sprite input render pngwrite sync base"
)
# host/: the state and settings at the bottom, the close request and its stop points just
# above them (the process thread, the frame buffer and the boxes stop there); the window
# thread's mailbox below the timers, the frame buffer and the window procedure, which all
# hand work to that thread; start-up and the program's one header on top.
declare -A host_allowed=(
  [host]="host"
  [close_request]="close_request host"
  [process]="process close_request host"
  [window_thread]="window_thread host"
  [timers]="timers window_thread host"
  [frame_buffer]="frame_buffer timers window_thread close_request host"
  [window]="window frame_buffer timers window_thread process host"
  [error_box]="error_box close_request host"
  [sprite_pictures]="sprite_pictures"
  [startup]="startup window frame_buffer timers process close_request sprite_pictures host"
  [program]="program window window_thread frame_buffer timers process close_request host"
  [sse2_gate]="sse2_gate"
)
# app/: the number text, the descriptor wait, the tile's making and its putting in place at
# the bottom; the pipeline over the making; the progress screen; the run over all of them;
# the program's configuration on top.
declare -A app_allowed=(
  [number_text]="number_text"
  [listing]="listing"
  [descriptor_wait]="descriptor_wait"
  [tile_make]="tile_make"
  [tile_file]="tile_file descriptor_wait"
  [write_report]="write_report tile_file"
  [pipeline]="pipeline tile_make descriptor_wait"
  [progress_screen]="progress_screen number_text"
  [conversion]="conversion listing pipeline tile_make tile_file write_report progress_screen number_text"
  [config]="config conversion"
)
# compat/win32/: the handle table at the bottom, the threads (with their queues and the
# one lock) and the events on it, the files beside them; the table of windows over the
# threads; the display over the table (with the icons and its own Xlib beside it); the
# GDI, the timers and the keyboard of a run without display over the table; the messages
# over the display and the timers; the desktop over the display; the window class over
# them all; message boxes, signals and the end on top. The text, path and error rules, and
# the resources with their table, are leaves every layer may use.
declare -A compat_win32_allowed=(
  [text]="text"
  [strings]="strings text"
  [paths]="paths text"
  [errors]="errors paths text"
  [command_line]="command_line paths text threads handles"
  [handles]="handles"
  [threads]="threads handles"
  [sync]="sync handles"
  [files]="files handles paths text"
  [window_table]="window_table threads handles"
  [icon]="icon threads handles"
  [x11_preview]="x11_preview threads handles"
  [display_keys]="display_keys"
  [display_sdl]="display_sdl display_keys icon x11_preview window_table threads handles text"
  [gdi]="gdi window_table threads handles"
  [text_draw]="text_draw gdi window_table threads handles"
  [timers]="timers window_table threads handles"
  [terminal]="terminal window_table threads handles"
  [messages]="messages display_sdl timers window_table threads handles"
  [desktop]="desktop display_sdl window_table threads handles"
  [window_class]="window_class desktop display_sdl gdi terminal timers x11_preview window_table threads handles text"
  [message_box]="message_box messages display_sdl threads handles text"
  [signals]="signals terminal window_table threads handles"
  [exit]="exit terminal threads handles"
  [system_info]="system_info"
  [resource_table]="resource_table"
  [resources]="resources resource_table"
  [entry]="entry"
)
status=0

# A table runs one way when its names can be taken away one by one, each once everything
# it lists (but itself) is gone. What cannot be taken away lies on a circle or above one;
# taking away, the same way, what nothing left lists leaves the circle itself to be named.
one_way() {
  local -n table=$1
  local -A left=()
  local name other ready progress=1
  for name in "${!table[@]}"; do
    left[$name]=1
    for other in ${table[$name]}; do
      [[ -n ${table[$other]+set} ]] && continue
      echo "layout: $2: $name lists $other, which the table does not hold"
      status=1
    done
  done
  while ((progress)); do
    progress=0
    for name in "${!left[@]}"; do
      ready=1
      for other in ${table[$name]}; do
        [[ $other != "$name" && -n ${left[$other]+set} ]] && ready=0
      done
      ((ready)) && unset "left[$name]" && progress=1
    done
  done
  progress=1
  while ((progress)); do
    progress=0
    local -A listed=()
    for name in "${!left[@]}"; do
      for other in ${table[$name]}; do
        [[ $other != "$name" ]] && listed[$other]=1
      done
    done
    for name in "${!left[@]}"; do
      [[ -z ${listed[$name]+set} ]] && unset "left[$name]" && progress=1
    done
    unset listed
  done
  if ((${#left[@]} > 0)); then
    echo "layout: $2: a circle among $(printf '%s\n' "${!left[@]}" | sort | paste -sd ' ')"
    status=1
  fi
}
one_way allowed "the folders' table"
one_way host_allowed "host's table"
one_way app_allowed "app's table"
one_way compat_win32_allowed "compat/win32's table"

for dir in "${!allowed[@]}"; do
  pattern=$(sed 's/ /|/g' <<<"${allowed[$dir]}")
  while IFS= read -r line; do
    echo "layout: $line"
    status=1
  done < <(grep -rnE '#include "[a-z0-9_]+/' "$root/$dir" --include='*.h' --include='*.cpp' |
             grep -vE "#include \"($pattern)/")
done
# Each file of a folder with a table of its own (a header and its source share a name)
# includes only the headers of that folder listed for its name.
check_files() {
  local dir=$1 file name pattern line
  local -n files=$2
  for file in "$root/$dir"/*.h "$root/$dir"/*.cpp; do
    name=$(basename "${file%.*}")
    if [[ -z ${files[$name]+set} ]]; then
      echo "layout: $dir/${file##*/} is not in $dir's table"
      status=1
      continue
    fi
    pattern=$(sed 's/ /|/g' <<<"${files[$name]}")
    while IFS= read -r line; do
      echo "layout: $dir/${file##*/}:$line"
      status=1
    done < <(grep -nE "#include \"$dir/" "$file" | grep -vE "#include \"$dir/($pattern)\.h\"")
  done
}
check_files host host_allowed
check_files app app_allowed
check_files compat/win32 compat_win32_allowed
# compat/win32's own headers are included by their full name only, so the table above sees
# every one of them.
while IFS= read -r line; do
  echo "layout: compat/win32 includes its own header without its folder: $line"
  status=1
done < <(grep -nE '#include "[a-z0-9_]+\.h"' "$root"/compat/win32/*.h "$root"/compat/win32/*.cpp |
           while IFS= read -r hit; do
             name=$(sed -E 's/.*#include "([a-z0-9_]+\.h)".*/\1/' <<<"$hit")
             [[ -e $root/compat/win32/$name ]] && echo "$hit"
           done)
# Portable folders also never reach for the platform; the wait primitives only in their
# backend for Windows.
portable="base render input sprite pngwrite"
for dir in $portable; do
  while IFS= read -r line; do
    echo "layout: platform header in portable code: $line"
    status=1
  done < <(grep -rnE '#include <(windows|gdiplus|shellapi|shlwapi|mmsystem|SDL|X11/)' "$root/$dir" --include='*.h' --include='*.cpp')
done
while IFS= read -r line; do
  echo "layout: platform header in the wait primitives outside their Win32 backend: $line"
  status=1
done < <(grep -rnE '#include <(windows|gdiplus|shellapi|shlwapi|mmsystem|SDL|X11/)' "$root/sync" --include='*.h' --include='*.cpp' |
           grep -v '^[^:]*/sync_win32\.cpp:')
# compat/: its win32 half never includes its gdiplus half, and neither includes the framework.
while IFS= read -r line; do
  echo "layout: compat's win32 half includes its gdiplus half: $line"
  status=1
done < <(grep -rnE '#include "(compat/)?gdiplus/' "$root/compat/win32" --include='*.h' --include='*.cpp')
while IFS= read -r line; do
  echo "layout: compat includes the framework: $line"
  status=1
done < <(grep -rnE '#include "(host|app|render|sprite|imageio|files|input)/' "$root/compat" --include='*.h' --include='*.cpp')
((status == 0)) && echo "layout: every include follows the one-way rule"
exit $status
