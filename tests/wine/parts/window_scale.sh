# The example program at window scale 2 under Wine (sourced by run.sh, after its own
# example checks, whose run_sample and end_sample it uses):
#   - held at frame 12, the Windows build's window equals the Linux build's, 640 x 480:
#     the frame buffer doubled (StretchBlt in COLORONCOLOR mode against compat's stretch);
#   - the pointer at window pixel (201, 121) reads as frame buffer pixel (100, 60);
#   - after F2 the window grows around a pointer that stays put, and the program knows at
#     once where the pointer now is in it (GetCursorPos and ScreenToClient), halved;
#   - at its end it says how long it ran by the time source (QueryPerformanceCounter): at
#     least the frame timer's periods it counted (less a tenth for the timer's own
#     granularity), at most the time the run took as seen from outside.
# waits up to 10 s for the Windows build's log to hold $1
scale_log_has() {
  local i
  for ((i = 0; i < 100; i++)); do
    grep -qF -- "$1" "$work/scale-windows.log" && return 0
    sleep 0.1
  done
  return 1
}
if [[ -x "$sample" && -f "$sample_exe" ]]; then
  PLENWICK_SAMPLE_SCALE=2 run_sample scale-linux "$sample"
  sleep 0.5
  "$check" capture "Plenwick Sample" "$work/scale-linux.ppm" 5000
  end_sample
  linux_status=$status

  scale_start=$(seconds)
  PLENWICK_SAMPLE_SCALE=2 run_sample scale-windows wine "$sample_exe"
  capture_until_same "$work/scale-windows.ppm" "$work/scale-linux.ppm"
  if ((same)) && [[ "$(head -c 15 "$work/scale-linux.ppm" | tr '\n' ' ')" == "P6 640 480 255 " ]]; then
    pass "window scale 2: the Windows build shows frame 12 at 640 x 480, pixel for pixel the Linux build's"
  else
    fail "window scale 2: the windows differ ($linux_status)" \
      "$(cmp "$work/scale-windows.ppm" "$work/scale-linux.ppm" 2>&1 | head -1)" \
      "$(head -c 15 "$work/scale-linux.ppm" | tr '\n' ' ')"
  fi

  scale_window=$(xdotool search --name '^Plenwick Sample$' 2>/dev/null | head -1)
  if [[ -n "$scale_window" ]]; then
    xdotool mousemove --window "$scale_window" 201 121
    if scale_log_has "input 100 60 0 "; then
      pass "window scale 2: window pixel (201, 121) reads as (100, 60)"
    else
      fail "window scale 2: the mouse reads wrong" "$(grep input "$work/scale-windows.log" | tail -3)"
    fi
    # The keyboard follows the pointer (no window manager); the pointer then stays put.
    xdotool key F2
    if scale_log_has "size 480 320"; then
      eval "$(xdotool getmouselocation --shell)"
      pointer_x=$X pointer_y=$Y
      eval "$(xdotool getwindowgeometry --shell "$scale_window")"
      want="input $(((pointer_x - X) / 2)) $(((pointer_y - Y) / 2)) 0 "
      if ((WIDTH == 960 && HEIGHT == 640)) && scale_log_has "$want"; then
        pass "window scale 2: after F2 the window is 960 x 640 and knows the unmoved pointer at once (${want% 0 })"
      else
        fail "window scale 2 after F2: window $WIDTH x $HEIGHT, wanted \"$want\"" \
          "$(tail -4 "$work/scale-windows.log")"
      fi
    else
      fail "window scale 2: F2 did not resize" "$(tail -3 "$work/scale-windows.log")"
    fi
  else
    fail "window scale 2: no window of the Windows build"
  fi
  end_sample
  outside_ms=$(awk -v a="$scale_start" -v b="$(seconds)" 'BEGIN { printf "%d", (b - a) * 1000 }')
  ran=$(grep -o 'ran [0-9.]* ms for [0-9]* frames' "$work/scale-windows.log" | head -1)
  ran_ms=$(awk '{ printf "%d", $2 }' <<<"$ran")
  frames=$(awk '{ print $5 }' <<<"$ran")
  if [[ "$status" == 0 && -n "$ran" ]] && ((frames > 12 && ran_ms * 10 >= (frames - 1) * 40 * 9 && ran_ms <= outside_ms)); then
    pass "time source: the Windows build $ran (its timer's periods at least, the ${outside_ms} ms outside at most), exit code 0"
  else
    fail "time source: \"${ran:-no report}\" in ${outside_ms} ms, exit code $status" \
      "$(tail -3 "$work/scale-windows.log")"
  fi
fi
