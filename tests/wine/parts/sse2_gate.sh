# The SSE2 gate, under Wine (sourced by run.sh). Wine's processor has SSE2, so the gate is
# tried through its probe (sse2_gate_probe.exe), whose gate is told the processor has none:
# the box must come and say so, the probe must end with exit code 1, and nothing of the
# program may have run, neither its static initialiser nor its WinMain (each would add a
# line to gate_probe_ran.txt). Let through (PLENWICK_GATE_PROBE_SSE2=1), the same probe runs both, in that order,
# and ends with exit code 0: the files do show a run, and the gate hands over correctly.
gate_probe="$windows_build/bin/sse2_gate_probe.exe"
gate_text="This program needs a processor with SSE2"
if [[ ! -f "$gate_probe" ]]; then
  fail "SSE2 gate: $gate_probe was not built"
else
  gate_folder="$work/sse2-gate"
  mkdir -p "$gate_folder"
  cp "$gate_probe" "$watch_exe" "$gate_folder/"
  (cd "$gate_folder" && exec wine box_watch.exe Plenwick 20000 >box 2>&1 </dev/null) &
  watch_pid=$!
  (cd "$gate_folder" && exec wine sse2_gate_probe.exe >log 2>&1 </dev/null) &
  pid=$!
  wait_for "$watch_pid" 30
  watch_status=$status
  wait_for "$pid" 30
  ran=$(cat "$gate_folder/gate_probe_ran.txt" 2>/dev/null | tr -d '\r' | xargs)
  if [[ "$watch_status" == 0 && "$status" == 1 && -z "$ran" ]] && grep -qF -- "$gate_text" "$gate_folder/box"; then
    pass "SSE2 gate: without SSE2 the box \"Plenwick\" says \"$gate_text ...\", exit code 1, nothing of the program ran"
  else
    fail "SSE2 gate: watchdog $watch_status, probe exit code $status, ran: ${ran:-nothing}" \
      "$(cat "$gate_folder/box")"
  fi

  rm -f "$gate_folder/gate_probe_ran.txt"
  (cd "$gate_folder" && PLENWICK_GATE_PROBE_SSE2=1 exec wine sse2_gate_probe.exe >log 2>&1 </dev/null) &
  pid=$!
  wait_for "$pid" 30
  ran=$(cat "$gate_folder/gate_probe_ran.txt" 2>/dev/null | tr -d '\r' | tr '\n' ',')
  if [[ "$status" == 0 && "$ran" == "static initialiser,WinMain," ]]; then
    pass "SSE2 gate: with SSE2 the program runs, its static initialiser and then WinMain, exit code 0"
  else
    fail "SSE2 gate let through: exit code $status, ran: ${ran:-nothing}" "$(cat "$gate_folder/log")"
  fi
fi
