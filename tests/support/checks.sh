# What the shell checks share, sourced: counted results and waits.
#   pass <what>, fail <what> [detail lines...]   count into $passed and $failed
#   wait_for <pid> <seconds>                     the exit code lands in $status ("timeout"
#                                                when it had to be killed)
#   seconds, elapsed <start>                     wall-clock time

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }

passed=0
failed=0
pass() { echo "  ok   $1"; passed=$((passed + 1)); }
fail() { echo "  FAIL $1"; shift; for line in "$@"; do echo "       $line"; done; failed=$((failed + 1)); }

# waits up to $2 seconds for process $1 to end; its exit code lands in $status
status=""
wait_for() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; return 0; fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; status="timeout"
  return 1
}

