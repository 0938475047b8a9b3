# What the converter's benchmarks share (sourced): number helpers and the time of a run's
# files from its log.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
least() { [[ -z "$2" ]] && echo "$1" || awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
# Every line of standard input stamped with the time it arrived.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }
# Seconds from "Files Found" to "Process Finished" of a stamped log, less the 750 ms pause
# after the count: the files are processed between the two; "-" when either is missing.
files_time() {
  awk '/Files Found/ { found = $1 } /Process Finished/ { done = $1 }
       END { if (found && done) printf "%.3f", done - found - 0.750; else print "-" }' "$1"
}
