# The converter's file handling as a Windows user meets it (sourced by run.sh):
#   - Input holding "photo.png~" and "photo.pngx" (which "*.png" matches through their short
#     8.3 names) and a folder "folder.png" beside three pictures: exactly the three tiles,
#     and a key ends the run with exit code 0;
#   - an old tile that another program holds open with share mode 0 for 2.5 s from the start
#     of the run is replaced once it is let go (exit code 0, the Linux build's pixels); one
#     held for longer than the converter tries is reported in the box by its name, with the
#     system's reason, and in the log (exit code 1). The second case also shows that Wine
#     refuses the replacement at all, without which the first would prove nothing;
#   - an Output that is a file, not a folder: the box names it, nothing is converted, exit
#     code 1, and the log never reaches "Process File: 1".
hold_exe="$windows_build/bin/hold_file.exe"

# --- what "*.png" matches but is no picture of the folder ---------------------------------
listing=$(program_folder "listing")
mkdir -p "$listing/Input/folder.png"
cp "$root/samples/Input/moss.png" "$listing/Input/a.png"
cp "$root/samples/Input/bubble.png" "$listing/Input/B.PNG"
cp "$root/samples/Input/sunset.png" "$listing/Input/c.png"
cp "$root/samples/Input/moss.png" "$listing/Input/photo.png~"
cp "$root/samples/Input/moss.png" "$listing/Input/photo.pngx"
cp "$root/samples/Input/moss.png" "$listing/Input/folder.png/inside.png"
run_until_finished "$listing/Plenwick.exe" "$listing/log"
if ((finished)); then
  press_key_in_window
  wait_for "$pid" 20
else
  wait_for "$pid" 20
fi
made=$(cd "$listing/Output" 2>/dev/null && ls -A | LC_ALL=C sort | xargs)
if ((finished)) && [[ "$status" == 0 && "$made" == "B.PNG a.png c.png" ]] &&
  tr -d '\r' <"$listing/log" | grep -qx "Files Found: 3"; then
  pass "listing: photo.png~, photo.pngx and a folder folder.png are left alone; the three pictures are tiled, exit code 0"
else
  fail "listing: exit code $status, Output holds: $made" "$(cat "$listing/log")"
fi

# --- an old tile held open by another program -----------------------------------------------
# <name> <milliseconds>: a program folder with the samples and an old tile of the first
# sample's name, held with share mode 0 by hold_file.exe ($hold_pid) from just before the
# converter starts.
held_name="bubble.png"
hold_tile() {
  local name=$1 ms=$2 folder windows_path
  folder=$(program_folder "$name" with-input)
  mkdir -p "$folder/Output"
  echo "an old tile" >"$folder/Output/$held_name"
  windows_path="Z:${folder//\//\\}\\Output\\$held_name"
  wine "$hold_exe" "$windows_path" "$ms" >"$folder/hold" 2>&1 </dev/null &
  hold_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "^held" "$folder/hold" && break
    kill -0 "$hold_pid" 2>/dev/null || break
    sleep 0.1
  done
  held_folder=$folder
}
if [[ ! -f "$hold_exe" ]]; then
  fail "held tile: $hold_exe was not built"
else
  hold_tile "held briefly" 2500
  run_until_finished "$held_folder/Plenwick.exe" "$held_folder/log"
  ((finished)) && press_key_in_window
  wait_for "$pid" 20
  program_status=$status
  wait_for "$hold_pid" 20
  if ((finished)) && [[ "$program_status" == 0 && "$status" == 0 ]] &&
    "$check" same-pixels "$reference/Output/$held_name" "$held_folder/Output/$held_name" >/dev/null 2>&1 &&
    [[ -z "$(find "$held_folder/Output" -name '*.partial')" ]]; then
    pass "held tile: held with share mode 0 for 2.5 s from the start, then replaced; exit code 0"
  else
    fail "held tile: exit code $program_status (holder $status)" "$(cat "$held_folder/hold")" \
      "$(cat "$held_folder/log")"
  fi

  hold_tile "held long" 12000
  cp "$watch_exe" "$held_folder/"
  wine "$held_folder/box_watch.exe" " Error:" 30000 >"$held_folder/box" 2>&1 </dev/null &
  watch_pid=$!
  run_until_finished "$held_folder/Plenwick.exe" "$held_folder/log"
  wait_for "$watch_pid" 40
  watch_status=$status
  ((finished)) && press_key_in_window
  wait_for "$pid" 20
  program_status=$status
  wait_for "$hold_pid" 20
  if [[ "$watch_status" == 0 && "$program_status" == 1 ]] &&
    grep -qF "1 of 4 files could not be written to the Output Directory" "$held_folder/box" &&
    grep -qF "$held_name" "$held_folder/box" &&
    tr -d '\r' <"$held_folder/log" | grep -qF "1 of 4 files could not be written: $held_name - " &&
    [[ "$(cat "$held_folder/Output/$held_name")" == "an old tile" ]]; then
    pass "held tile: held past the tries, the box and the log name it and say why ($(grep -A1 -F "$held_name" "$held_folder/box" | tail -1 | tr -d '\r')); exit code 1"
  else
    fail "held tile: held past the tries: watchdog $watch_status, exit code $program_status" \
      "$(cat "$held_folder/box")" "$(cat "$held_folder/log")"
  fi
fi

# --- an Output that is a file -----------------------------------------------------------------
output_file=$(program_folder "output is a file" with-input)
echo "a file where the folder should be" >"$output_file/Output"
EXIT=1 expect_box "output is a file" " Error:" "The Output Directory is not a folder"
if grep -qF "output is a file\\Output" "$output_file/box" && ! grep -q "Process File: 1" "$output_file/log" &&
  [[ "$(cat "$output_file/Output")" == "a file where the folder should be" ]]; then
  pass "output is a file: the box names it, and nothing was converted"
else
  fail "output is a file: the box or the log" "$(cat "$output_file/box")" "$(cat "$output_file/log")"
fi
