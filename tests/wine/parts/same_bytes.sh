# The tiles byte for byte, sourced by run.sh: both builds write their tiles with the same
# PNG writer (pngwrite/) on the same libdeflate, so every tile of the Windows build must be
# the Linux build's file exactly, not just the same pixels. The pictures: the samples, and
# generated ones (noise that hardly compresses and takes several stripes, a picture whose
# transparency varies pixel by pixel, one of few colours written as a palette, odd sizes, and
# two that carry chunks a tile keeps: a monitor's profile, 300 dpi and text; a palette
# picture with gAMA, cHRM, sBIT and text after its image data).
bytes_linux="$work/same-bytes-linux"
mkdir -p "$bytes_linux"
cp -r "$root/samples/Input" "$bytes_linux/Input"
"$check" noise "$bytes_linux/Input/noise.png" 701 503 7 &&
  "$check" picture "$bytes_linux/Input/alpha.png" 333 217 3 alpha &&
  "$check" picture "$bytes_linux/Input/few colours.png" 257 99 5 few &&
  "$check" picture "$bytes_linux/Input/one row.png" 1001 1 9 alpha &&
  "$check" picture "$bytes_linux/Input/one column.png" 1 777 11 few &&
  "$check" chunks "$bytes_linux/Input/profile and text.png" 613 411 profile &&
  "$check" chunks "$bytes_linux/Input/gamma palette.png" 301 203 gamma ||
  fail "same bytes: the generated pictures could not be written"
bytes_windows=$(program_folder same-bytes)
cp -r "$bytes_linux/Input" "$bytes_windows/Input"
cp "$linux_build/bin/Plenwick" "$bytes_linux/"
(cd "$bytes_linux" && env -u DISPLAY -u WAYLAND_DISPLAY ./Plenwick </dev/null >log 2>&1) ||
  fail "same bytes: the Linux run" "$(cat "$bytes_linux/log")"
run_until_finished "$bytes_windows/Plenwick.exe" "$bytes_windows/log"
press_key_in_window
wait_for "$pid" 20
if ((finished)) && [[ "$status" == 0 ]]; then
  same_ok=1
  count=0
  while IFS= read -r -d '' tile; do
    name=$(basename "$tile")
    count=$((count + 1))
    if ! cmp -s "$tile" "$bytes_windows/Output/$name"; then
      same_ok=0
      fail "same bytes: tile \"$name\" differs from the Linux build's" \
        "$(cmp "$tile" "$bytes_windows/Output/$name" 2>&1 | head -1)" \
        "sizes: Linux $(stat -c %s "$tile"), Windows $(stat -c %s "$bytes_windows/Output/$name" 2>/dev/null)"
    fi
  done < <(find "$bytes_linux/Output" -name '*.png' -print0)
  expected=$(find "$bytes_linux/Input" -name '*.png' | wc -l)
  ((count == expected)) || { same_ok=0; fail "same bytes: the Linux build wrote $count tiles of $expected"; }
  # The chunk-carrying tiles carry them (so equal bytes say both builds kept the same).
  for kept in "profile and text.png:iCCP pHYs tEXt zTXt iTXt" "gamma palette.png:gAMA cHRM sBIT tEXt iTXt"; do
    for type in ${kept#*:}; do
      grep -q "$type" "$bytes_linux/Output/${kept%%:*}" ||
        { same_ok=0; fail "same bytes: the Linux tile \"${kept%%:*}\" lacks its picture's $type"; }
    done
  done
  ((same_ok)) && pass "same bytes: all $count tiles are the Linux build's files byte for byte"
else
  fail "same bytes: the Windows run did not end well (exit code $status)" "$(tail -5 "$bytes_windows/log")"
fi
