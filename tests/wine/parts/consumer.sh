# --- a program of another project on the framework ----------------------------------------
# The consumer's check program (tests/consumer), built for Windows by tests/consumer/run.sh
# with the tree taken in by add_subdirectory and with the installed package, runs as on
# Linux: it saves its frame without starting the image library itself and ends with exit
# code 0; the frame has its size and the pixels it drew, and equals the Linux build's.
source "$root/tests/consumer/frame.sh"
consumer_linux="$linux_build-consumer"
for consumer_way in tree installed; do
  consumer_exe="$windows_build-consumer/$consumer_way/bin/consumer_check.exe"
  if [[ ! -f "$consumer_exe" ]]; then
    fail "consumer ($consumer_way): $consumer_exe was not built (tests/consumer/run.sh windows)"
    continue
  fi
  consumer_folder="$work/consumer-$consumer_way"
  mkdir -p "$consumer_folder"
  cp "$consumer_exe" "$consumer_folder/"
  (cd "$consumer_folder" && exec wine consumer_check.exe >log 2>&1 </dev/null) &
  pid=$!
  wait_for "$pid" 60
  if [[ "$status" != 0 ]]; then
    fail "consumer ($consumer_way): the check program ended with exit code $status" \
      "$(tr -d '\r' <"$consumer_folder/log" | tail -5)"
  elif ! consumer_result=$("$consumer_linux/tree/bin/frame_check" "$consumer_folder/consumer_frame.png" \
                             "${consumer_frame[@]}" 2>&1); then
    fail "consumer ($consumer_way): the saved frame" "$consumer_result"
  elif ! consumer_result=$("$check" same-pixels "$consumer_linux/run-$consumer_way/consumer_frame.png" \
                             "$consumer_folder/consumer_frame.png" 2>&1); then
    fail "consumer ($consumer_way): the frame differs from the Linux build's" "$consumer_result"
  else
    pass "consumer ($consumer_way): the check program saved its frame, the Linux build's pixel for pixel, exit code 0"
  fi
done
