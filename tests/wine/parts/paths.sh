# Paths the platform treats in its own way, sourced by run.sh:
#   - the program 300 characters deep (in Wine's view): past the 259 characters a plain path
#     may hold, so every path it makes takes the extended form; it converts the samples, its
#     tiles equal the Linux build's, a stale temporary file there is swept, and a key ends it
#     with exit code 0;
#   - a picture named like a device (COM1.png, NUL.png, "aux .png", with a good picture
#     beside it): refused by its name before anything is opened, never hangs, the
#     runtime-error box names the file and says why; exit code 1;
#   - a picture that reaches a device another way (a link to /dev/null or /dev/zero): the
#     handle is no disk file, so nothing is read; the same box, with its own reason.

# --- a folder 300 characters deep ---------------------------------------------------------
# Wine names the Linux root Z:, so the program's folder is Z: and the Linux path, with
# backslashes.
deep_name="deep"
while ((${#deep_name} + ${#work} + 3 < 300)); do deep_name+="/$(printf 'd%.0s' {1..60})"; done
deep=$(program_folder "$deep_name" with-input)
deep_windows="Z:${deep//\//\\}\\"
paths_reference="$work/paths-linux"
mkdir -p "$paths_reference"
cp -r "$root/samples/Input" "$paths_reference/Input"
cp "$linux_build/bin/Plenwick" "$paths_reference/"
# Without a display the Linux build takes the end of its standard input for the key.
(cd "$paths_reference" && env -u DISPLAY -u WAYLAND_DISPLAY ./Plenwick </dev/null >log 2>&1) ||
  fail "deep folder: the Linux reference run" "$(cat "$paths_reference/log")"
mkdir -p "$deep/Output"
echo "left by a crash" >"$deep/Output/.plenwick-0123456789abcdef.partial"
touch -d '1 hour ago' "$deep/Output/.plenwick-0123456789abcdef.partial"
run_until_finished "$deep/Plenwick.exe" "$deep/log"
if ((finished)); then
  pass "a folder ${#deep_windows} characters deep: the run reaches its last line"
  press_key_in_window
  if wait_for "$pid" 20 && [[ "$status" == 0 ]]; then
    pass "a folder ${#deep_windows} characters deep: a key ends it with exit code 0"
  else
    fail "a folder ${#deep_windows} characters deep: after the key, exit code $status"
  fi
else
  wait_for "$pid" 20
  fail "a folder ${#deep_windows} characters deep: the run did not reach its last line" \
    "exit code $status" "$(cat "$deep/log")"
fi
deep_ok=1
expected=$(find "$root/samples/Input" -name '*.png' | wc -l)
for made in "$paths_reference" "$deep"; do
  written=$(find "$made/Output" -name '*.png' 2>/dev/null | wc -l)
  ((written == expected)) || { deep_ok=0; fail "$made: $written tiles of $expected"; }
done
while IFS= read -r -d '' tile; do
  name=$(basename "$tile")
  if ! result=$("$check" same-pixels "$paths_reference/Output/$name" "$deep/Output/$name" 2>&1); then
    deep_ok=0; fail "deep folder: tile \"$name\" differs from the Linux build's" "$result"
  fi
done < <(find "$paths_reference/Output" -name '*.png' -print0)
leftover=$(find "$deep/Output" -name '*.partial' | wc -l)
((leftover == 0)) || { deep_ok=0; fail "deep folder: $leftover temporary files remain"; }
((deep_ok)) && pass "deep folder: $expected tiles equal to the Linux build's, the stale temporary file swept"

# --- pictures named like devices ----------------------------------------------------------
# A picture that is no disk file, beside a good picture, in a run of its own: the box must
# name the file and say why. <folder> <file in Input> <why>; the file is made by the caller.
refused_file() {
  local name=$1 file=$2 why=$3
  cp "$root/samples/Input/moss.png" "$work/$name/Input/good.png"
  EXIT=1 expect_box "$name" "Process Runtime Error" "Input\\$file"
  if grep -qF "$why" "$work/$name/box"; then
    pass "$name: the box says why"
  else
    fail "$name: the box does not say \"$why\"" "$(cat "$work/$name/box")"
  fi
}

# A name reserved for a device is refused by its name: the device would block a read for
# good (COM1) or give nothing to read (NUL), so a run that does not end in time fails.
for device in COM1.png NUL.png "aux .png"; do
  mkdir -p "$work/device $device/Input"
  cp "$root/samples/Input/moss.png" "$work/device $device/Input/$device"
  refused_file "device $device" "$device" "The file's name is reserved for a device."
done

# A name that reaches a device another way (here a link to one) is opened, but the handle
# is no disk file, so nothing is read from it.
for device in /dev/null /dev/zero; do
  mkdir -p "$work/link to ${device##*/}/Input"
  ln -s "$device" "$work/link to ${device##*/}/Input/device.png"
  refused_file "link to ${device##*/}" device.png "The file is not a regular file."
done
