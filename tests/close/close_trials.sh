# Close trials: the converter is started on a folder of large pictures and closed at a
# moment taken from a table (in the first pause, while the workers decode, while tiles are
# put in place, while a box is open, at a random time), each trial at a random offset
# within its moment. Every trial must end the process within a deadline, with exit code 1
# (0 only when the run had reached its last line before the close came), no temporary file
# left in Output and only complete pictures there. (A signal in the first milliseconds of a
# process, before its code runs at all, ends it as the signal does: the moments start from
# the program's first line.)
#
# close_series makes the closes of a conversion of many large pictures, each after its
# first tile: they must end the same way, and without terminating the process thread: a
# close asks it to end, and it ends itself in the framework (the host says on standard
# error, in the log, when it had to terminate one). The table's trials count such kills too.
#
# Sourced. Needs $check (wine_check), $work, and pass/fail (see tests/wine/wine_env.sh,
# or tests/close/run_linux.sh). The caller defines
#   trial_start <folder>        starts the program of <folder> in it (stdout to <folder>/log),
#                               sets $pid
#   trial_close <moment>        closes it; <moment> is the table's name, so a box moment can
#                               wait for its box
#   trial_reap                  (optional) ends what a trial that hung left running
# and then calls close_trials <label> <trials> and close_series <label> <closes>.
# PLENWICK_CLOSE_SEED replays a series.

close_moments=(
  # name       | folder   | after the log line             | offset range in ms
  "pause       | pictures | Process Started:               | 0 700"
  "decode      | pictures | Files Found                    | 0 700"
  "tiles       | pictures | Process File: 1                | 0 1500"
  "random      | pictures | Process Started:               | 0 5000"
  "box-runtime | broken   | Files Found                    | 700 1000"
  "box-error   | empty    | Process Started:               | 700 1000"
)

# The line the host writes when a close had to terminate the process thread.
kill_line="process thread terminated"

# makes <count> noise pictures of <size> pixels a side in folder <folder>, a few at a time
make_noise_pictures() {
  local folder=$1 count=$2 size=$3 i
  mkdir -p "$folder"
  local pids=()
  for ((i = 0; i < count; i++)); do
    "$check" noise "$folder/big $i.png" "$size" "$size" "$i" &
    pids+=($!)
    if ((${#pids[@]} == 8)); then
      for p in "${pids[@]}"; do wait "$p" || return 1; done
      pids=()
    fi
  done
  for p in "${pids[@]}"; do wait "$p" || return 1; done
}

close_pictures=""
make_close_pictures() {
  close_pictures="$work/close-pictures"
  [[ -d "$close_pictures" ]] && return
  make_noise_pictures "$close_pictures" "${CLOSE_PICTURE_COUNT:-16}" "${CLOSE_PICTURE_SIZE:-1200}"
}

# What a trial left in Output besides complete pictures (temporary files, broken tiles).
output_leftovers() {
  local left="" tile
  while IFS= read -r -d '' tile; do
    case "$tile" in
      *.png) "$check" complete-png "$tile" >/dev/null 2>&1 || left+=" $(basename "$tile")(incomplete)" ;;
      *) left+=" $(basename "$tile")" ;;
    esac
  done < <(find "$1/Output" -type f -print0 2>/dev/null)
  echo "$left"
}

# waits up to $2 seconds for the line $1 in $3; 0 when it came
wait_for_line() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    grep -qF -- "$1" "$3" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

close_trials() {
  local label=$1 trials=$2
  local seed=${PLENWICK_CLOSE_SEED:-$((RANDOM * 32768 + RANDOM))}
  RANDOM=$seed
  make_close_pictures || { fail "$label: the pictures could not be made"; return; }
  local ended=0 hung=0 wrong=0 leftovers=0 kills=0 i
  local report=()
  for ((i = 0; i < trials; i++)); do
    local row=${close_moments[i % ${#close_moments[@]}]}
    local moment kind trigger range low high
    IFS='|' read -r moment kind trigger range <<<"$row"
    read -r moment <<<"$moment"
    read -r kind <<<"$kind"
    trigger=$(xargs <<<"$trigger")
    read -r low high <<<"$range"
    local offset=$((low + (high > low ? RANDOM % (high - low + 1) : 0)))
    local folder="$work/close-$label-$i"
    mkdir -p "$folder"
    case "$kind" in
      pictures) cp -r "$close_pictures" "$folder/Input" ;;
      broken) mkdir -p "$folder/Input" && echo "not a picture" >"$folder/Input/broken.png" ;;
      empty) ;;
    esac
    trial_start "$folder"
    wait_for_line "$trigger" 60 "$folder/log"
    sleep "$(awk -v ms="$offset" 'BEGIN { printf "%.3f", ms / 1000 }')"
    trial_close "$moment"
    local finished=0
    wait_for "$pid" 30 || true
    grep -qF "Process Finished" "$folder/log" 2>/dev/null && finished=1
    local expected=$((finished ? 0 : 1))
    local outcome="moment $moment +${offset} ms: "
    if [[ "$status" == timeout ]]; then
      hung=$((hung + 1))
      declare -F trial_reap >/dev/null && trial_reap
      outcome+="HUNG"
    else
      ended=$((ended + 1))
      outcome+="ended, exit code $status"
      [[ "$status" == "$expected" ]] || { wrong=$((wrong + 1)); outcome+=" (expected $expected)"; }
    fi
    if grep -qF "$kill_line" "$folder/log" 2>/dev/null; then
      kills=$((kills + 1))
      outcome+=", thread terminated"
    fi
    local left
    left=$(output_leftovers "$folder")
    if [[ -n "$left" ]]; then
      leftovers=$((leftovers + 1))
      outcome+=", left:$left"
    fi
    local tiles
    tiles=$(find "$folder/Output" -name '*.png' 2>/dev/null | wc -l)
    report+=("trial $i, $outcome, $tiles tiles")
    rm -rf "$folder"
  done
  local summary="$label: $trials closes (seed $seed): $ended ended, $hung hung, $wrong wrong exit codes, $leftovers with leftovers, $kills terminated threads"
  if ((hung == 0 && wrong == 0 && leftovers == 0)); then
    pass "$summary"
    [[ -n "${PLENWICK_CLOSE_VERBOSE:-}" ]] && printf '       %s\n' "${report[@]}"
  else
    fail "$summary" "${report[@]}"
  fi
}

# closes a conversion of CLOSE_SERIES_COUNT (48) pictures of CLOSE_PICTURE_SIZE <closes>
# times, each at a random moment up to 1.5 s after its first tile: exit code 1, nothing
# but complete tiles in Output, and no thread terminated. A run that finished before its
# close reached it (an X server may hold a window's close back for seconds) shows nothing:
# it is reported and another close is made, three at most; fewer closes shown fail.
close_series() {
  local label=$1 closes=$2
  local seed=${PLENWICK_CLOSE_SEED:-$((RANDOM * 32768 + RANDOM))}
  RANDOM=$seed
  local pictures="$work/close-series-pictures"
  local count=${CLOSE_SERIES_COUNT:-48}
  if [[ ! -d "$pictures" ]]; then
    make_noise_pictures "$pictures" "$count" "${CLOSE_PICTURE_SIZE:-1200}" ||
      { fail "$label: the pictures could not be made"; return; }
  fi
  local bad=0 shown=0 i report=()
  for ((i = 0; shown < closes && i < closes + 3; i++)); do
    local offset=$((RANDOM % 1501))
    local folder="$work/close-series-$label-$i"
    mkdir -p "$folder"
    cp -r "$pictures" "$folder/Input"
    trial_start "$folder"
    wait_for_line "Process File: 1" 120 "$folder/log"
    sleep "$(awk -v ms="$offset" 'BEGIN { printf "%.3f", ms / 1000 }')"
    trial_close tiles
    wait_for "$pid" 30 || true
    local outcome="close $i +${offset} ms after the first tile: " problem=0
    if [[ "$status" == timeout ]]; then
      declare -F trial_reap >/dev/null && trial_reap
      outcome+="HUNG"
      problem=1
    else
      outcome+="exit code $status"
      [[ "$status" == 1 ]] || problem=1
    fi
    if [[ "$status" != timeout ]] && grep -qF "Process Finished" "$folder/log" 2>/dev/null; then
      report+=("$outcome, the run had finished before the close reached it (not counted)")
      rm -rf "$folder"
      continue
    fi
    shown=$((shown + 1))
    if ! grep -qF "Process File: 1" "$folder/log" 2>/dev/null; then
      outcome+=", no tile came before the close"
      problem=1
    fi
    if grep -qF "$kill_line" "$folder/log" 2>/dev/null; then
      outcome+=", the process thread was terminated"
      problem=1
    fi
    local left
    left=$(output_leftovers "$folder")
    [[ -n "$left" ]] && { outcome+=", left:$left"; problem=1; }
    local tiles
    tiles=$(find "$folder/Output" -name '*.png' 2>/dev/null | wc -l)
    report+=("$outcome, $tiles of $count tiles")
    bad=$((bad + problem))
    rm -rf "$folder"
  done
  local summary="$label: $shown closes during a conversion of $count pictures (seed $seed): $bad wrong"
  ((shown == closes)) || { bad=$((bad + 1)); summary+=", only $shown of $closes closes came in time"; }
  if ((bad == 0)); then
    pass "$summary"
    printf '       %s\n' "${report[@]}"
  else
    fail "$summary" "${report[@]}"
  fi
}
