#!/usr/bin/env bash
# Speed and memory of clamtool table, events and report on a capture of simulator records (default
# 1,000,000, about 140 MB), side by side in one run with mawk merely splitting the same capture
# into fields and with pandas doing the table's conversion.
# Goals: table at least 2,000,000 lines/s on one core (--threads 1) and within 0.8 times the time
# of mawk -F, '{n+=NF}'; on 8 threads at least 4 times as fast as on one; events at least 1,000,000
# lines/s; table on one core under 20 MB resident and at least 5 times faster than pandas. Each
# figure is the best of three runs.
# Usage: bench/tool/table-bench.sh [RECORDS]
# Builds clamtool and clamsim optimised (Release, link-time optimisation) under
# $MONITOR_BUILD/bench-release; mawk and pandas are Debian's (scripts/setup installs them).
set -euo pipefail
source "$(dirname "$0")/../../scripts/env.sh"
records=${1:-1000000}
build=$MONITOR_BUILD/bench-release
cmake -S "$MONITOR_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j2 --target clamtool clamsim >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/sim/clamsim" --write "$work/capture.txt" --count "$records" --seed 1 --start "2026-03-01 00:00:00" \
  2>"$work/clamsim.log"
echo "capture: $records records, $(stat -c %s "$work/capture.txt") bytes"

# Prints "<seconds> <peak resident KB>" of the best of three runs of the command. The output
# (after -o) of the run before is removed first: replacing it would time the kernel's freeing of
# the old file (some 30 ms for a table of this size) with the conversion.
best_of_three() {
  local best= output= previous=
  for arg in "$@"; do
    [ "$previous" = -o ] && output=$arg
    previous=$arg
  done
  for _ in 1 2 3; do
    [ -z "$output" ] || rm -f "$output"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
    read -r seconds kb <"$work/time"
    if [ -z "$best" ] || awk "BEGIN { exit !($seconds < ${best%% *}) }"; then best="$seconds $kb"; fi
  done
  echo "$best"
}

report() { # label, "<seconds> <KB>"
  read -r seconds kb <<<"$2"
  awk -v label="$1" -v s="$seconds" -v kb="$kb" -v n="$records" \
    'BEGIN { printf "%-26s %7.2f s  %10.0f lines/s  %7.1f MB resident\n", label, s, n / s, kb / 1024 }'
}

table=$(best_of_three "$build/tool/clamtool" table --threads 1 "$work/capture.txt" -o "$work/table.csv")
report "clamtool table (1 thread)" "$table"
split=$(best_of_three mawk -F, '{n+=NF}' "$work/capture.txt")
report "mawk -F, '{n+=NF}'" "$split"
awk -v t="${table%% *}" -v m="${split%% *}" 'BEGIN { printf "clamtool table takes %.2f times the time of mawk\n", t / m }'
for threads in 2 4 8; do
  parallel=$(best_of_three "$build/tool/clamtool" table --threads "$threads" "$work/capture.txt" -o "$work/table-$threads.csv")
  cmp -s "$work/table.csv" "$work/table-$threads.csv" || { echo "table --threads $threads differs"; exit 1; }
  report "clamtool table ($threads threads)" "$parallel"
  awk -v t="${table%% *}" -v p="${parallel%% *}" -v n="$threads" \
    'BEGIN { printf "  %.1f times one thread\n", t / p }'
done
qc=$(best_of_three "$build/tool/clamtool" table --qc "$work/capture.txt" -o "$work/table-qc.csv")
report "clamtool table --qc" "$qc"
events=$(best_of_three "$build/tool/clamtool" events "$work/capture.txt" -o "$work/events.csv")
report "clamtool events" "$events"
echo "  ($(($(wc -l <"$work/events.csv") - 1)) events)"
picture=$(best_of_three "$build/tool/clamtool" report "$work/capture.txt" -o "$work/report.svg")
report "clamtool report" "$picture"
pandas=$(best_of_three /usr/bin/python3 "$MONITOR_ROOT/bench/tool/pandas_table.py" "$work/capture.txt" "$work/pandas.csv" \
  "$work/table.csv")
report "pandas read_csv + to_csv" "$pandas"
awk -v t="${table%% *}" -v p="${pandas%% *}" 'BEGIN { printf "clamtool table is %.1f times as fast as pandas\n", p / t }'
every=$(best_of_three "$build/tool/clamtool" table --every 1m "$work/capture.txt" -o "$work/every.csv")
report "clamtool table --every 1m" "$every"
