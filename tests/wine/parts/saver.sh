# The screensaver example (examples/saver, saver.scr) under Wine, in the three modes the
# system starts a screensaver in, on the framework's defaults (sourced by run.sh; the
# screen is 1024 x 768):
#   - "/s": a client area of the whole screen; a key ends it with exit code 0, and so does
#     a move of the mouse of more than a few pixels, while one of a pixel does not;
#   - "/p <window>": inside a window of another program (saver_probe.exe), a child of
#     that window's client size, whose frames move; when that window goes the saver ends
#     with exit code 0;
#   - "/c": a client area of exactly its configuration size, 240 x 120, caption and frame
#     round it; a close ends it with exit code 0.
saver_scr="$windows_build/examples/saver/saver.scr"
saver_probe="$windows_build/bin/saver_probe.exe"
close_exe="$windows_build/bin/close_window.exe"
if [[ -f "$saver_scr" && -f "$saver_probe" && -f "$close_exe" ]]; then
  saver_folder="$work/saver"
  mkdir -p "$saver_folder"
  cp "$saver_scr" "$saver_probe" "$close_exe" "$saver_folder/"
  saver_start() {  # <log> <arguments...>: starts the saver ($pid) and reads its client area
    local log=$1
    shift
    (cd "$saver_folder" && exec wine saver.scr "$@" >"$log" 2>&1 </dev/null) &
    pid=$!
    saver_client=$(cd "$saver_folder" && wine saver_probe.exe client Saver 20000 2>&1 | tr -d '\r')
  }

  xdotool mousemove 512 384
  saver_start "$work/saver-key.log" /s
  sleep 1
  xdotool key space
  wait_for "$pid" 20
  if [[ "$saver_client" == "client 1024 768" && "$status" == 0 ]]; then
    pass "saver /s: the whole screen (1024 x 768); a key ends it with exit code 0"
  else
    fail "saver /s: $saver_client, exit code $status after a key" "$(tail -3 "$work/saver-key.log")"
  fi

  xdotool mousemove 512 384
  saver_start "$work/saver-mouse.log" /s
  sleep 1
  xdotool mousemove 513 384
  sleep 1
  if kill -0 "$pid" 2>/dev/null; then
    xdotool mousemove 600 450
    wait_for "$pid" 20
    if [[ "$status" == 0 ]]; then
      pass "saver /s: a move of a pixel leaves it, one of a hundred ends it with exit code 0"
    else
      fail "saver /s: exit code $status after a move" "$(tail -3 "$work/saver-mouse.log")"
    fi
  else
    wait_for "$pid" 1
    fail "saver /s: a move of one pixel ended it (exit code $status)"
  fi

  preview=$(cd "$saver_folder" && timeout 60 wine saver_probe.exe preview saver.scr 2>&1 </dev/null | tr -d '\r')
  preview_status=$?
  if [[ "$preview_status" == 0 ]] && grep -qx "child 200 150" <<<"$preview" &&
     grep -qx "frames differ" <<<"$preview"; then
    pass "saver /p: its own moving frames in a 200 x 150 child of the host; ends with exit code 0 when the host goes"
  else
    fail "saver /p: exit code $preview_status" "$preview"
  fi

  saver_start "$work/saver-config.log" /c
  (cd "$saver_folder" && wine close_window.exe Saver "" 10000 >/dev/null 2>&1 </dev/null)
  wait_for "$pid" 20
  if [[ "$saver_client" == "client 240 120" && "$status" == 0 ]]; then
    pass "saver /c: a client area of 240 x 120, its configuration size; a close ends it with exit code 0"
  else
    fail "saver /c: $saver_client, exit code $status" "$(tail -3 "$work/saver-config.log")"
  fi
else
  fail "saver: $saver_scr, $saver_probe or $close_exe is missing"
fi
