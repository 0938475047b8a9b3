# What the converter's benchmarks share (sourced): number helpers and the time of a run's
# files by the program's own clock.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
least() { [[ -z "$2" ]] && echo "$1" || awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
# The files' time by the program's own clock: run with PLENWICK_WORK_TIME=1, it writes
# "work seconds S pause P shown A B" to standard error once the last tile is in place, S
# from the start of the tiles (as soon as the folder is listed) to the last one put in place
# (the pauses, P of them after the start, are inside it: the workers run during them, nothing
# is put in place; A and B are how long each paused line was up). Prints S, or "-" when the
# file holds no such line. A log line's time cannot say this: the pause overlaps the work.
work_time() {
  awk '$1 == "work" && $2 == "seconds" { s = $3 } END { if (s != "") printf "%.3f", s; else print "-" }' "$1"
}
# The pause P of the same line, "-" without it.
work_pause() {
  awk '$1 == "work" && $2 == "seconds" { p = $5 } END { if (p != "") printf "%.3f", p; else print "-" }' "$1"
}
