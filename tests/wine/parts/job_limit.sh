# A job object's memory limit bounds the converter's budget for the tiles in flight
# (sourced by run.sh): job_budget_probe.exe puts itself in a job that allows it 64 MB more
# than it has mapped and reads the budget before and after.
job_probe="$windows_build/bin/job_budget_probe.exe"
if [[ ! -f "$job_probe" ]]; then
  fail "job limit: $job_probe was not built"
else
  job_log="$work/job_budget.log"
  wine "$job_probe" >"$job_log" 2>&1 </dev/null &
  pid=$!
  wait_for "$pid" 30
  if [[ "$status" == 3 ]]; then
    # Counted neither way: nothing here can set the limit the budget reads.
    echo "wine: SKIPPED job limit - $(tr -d '\r' <"$job_log") ($(wine --version))"
  elif [[ "$status" == 0 ]]; then
    pass "job limit: the budget follows a job object's process memory limit ($(tr -d '\r' <"$job_log"))"
  else
    fail "job limit: the probe ended with exit code $status" "$(cat "$job_log")"
  fi
fi
