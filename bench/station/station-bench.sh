#!/usr/bin/env bash
# Speed of the station store: clamtool import of a simulator capture (default 3,000,000 records),
# side by side with clamtool events on the same capture (the analysis the import runs to derive its
# events); with --year, a store of a year of one record a second (31,536,000 records, imported as
# twelve captures of 30 days and one of 5), and the reading commands on it: a day's report and a
# month's hourly table, and the store's own part of them (bench_station_read: the range read
# through the index and analysed).
# Goals: import at least 1,000,000 records/s; on the year store, report --from D --to D+1 under 1 s
# and table --every 1h over a month under 2 s. Each figure of the import is the best of three runs.
# Usage: bench/station/station-bench.sh [--year] [RECORDS]
# Builds clamtool and clamsim optimised (Release, link-time optimisation) under
# $MONITOR_BUILD/bench-release; works in $MONITOR_BUILD/station-bench, removed at the end.
set -euo pipefail
source "$(dirname "$0")/../../scripts/env.sh"
year=false
if [ "${1:-}" = --year ]; then year=true; shift; fi
records=${1:-3000000}
build=$MONITOR_BUILD/bench-release
cmake -S "$MONITOR_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j4 --target clamtool clamsim bench_station_read >"$build.build.log" 2>&1 || { tail -n 30 "$build.build.log"; exit 1; }
clamtool=$build/tool/clamtool
clamsim=$build/sim/clamsim
work=$MONITOR_BUILD/station-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# Prints the seconds of the best of three runs of the command; before each, `prepare` runs.
best_of_three() {
  local prepare=$1 best=
  shift
  for _ in 1 2 3; do
    eval "$prepare"
    /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>"$work/stderr"
    read -r seconds <"$work/time"
    if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then best=$seconds; fi
  done
  echo "$best"
}

rate() { # label, seconds, records
  awk -v label="$1" -v s="$2" -v n="$3" 'BEGIN { printf "%-34s %7.2f s  %10.0f records/s\n", label, s, n / s }'
}

"$clamsim" --write "$work/capture.txt" --count "$records" --seed 1 --start "2026-03-01 00:00:00" 2>/dev/null
echo "capture: $records records, $(stat -c %s "$work/capture.txt") bytes"
import=$(best_of_three 'rm -f "$work"/import.db*' "$clamtool" import "$work/capture.txt" --db "$work/import.db")
rate "clamtool import (new store)" "$import" "$records"
echo "  $(cat "$work/stderr")"
again=$(best_of_three : "$clamtool" import "$work/capture.txt" --db "$work/import.db")
rate "clamtool import (nothing new)" "$again" "$records"
events=$(best_of_three : "$clamtool" events "$work/capture.txt" -o "$work/events.csv")
rate "clamtool events (its analysis)" "$events" "$records"
rm -f "$work"/capture.txt "$work"/import.db* "$work"/events.csv
$year || exit 0

# A year: 365 days from 2025-01-01, one record a second.
free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free" -lt $((12 * 1024 * 1024)) ]; then
  echo "year store: skipped, less than 12 GB free beside $work"
  exit 0
fi
started=$(date +%s)
day=0
for days in 30 30 30 30 30 30 30 30 30 30 30 30 5; do
  start=$(date -u -d "2025-01-01 00:00:00 UTC + $day days" "+%Y-%m-%d %H:%M:%S")
  "$clamsim" --write "$work/month.txt" --count $((days * 86400)) --seed $((day + 1)) --start "$start" 2>/dev/null
  "$clamtool" import "$work/month.txt" --db "$work/year.db" 2>/dev/null
  rm -f "$work/month.txt"
  day=$((day + days))
done
echo "year store: $((day * 86400)) records, $(du -sh "$work/year.db" | cut -f1), made in $(($(date +%s) - started)) s"
timed() { # label, command...
  local label=$1
  shift
  if /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    printf "%-34s %7.2f s\n" "$label" "$(cat "$work/time")"
  else
    printf "%-34s not run: %s\n" "$label" "$(head -n 1 "$work/stderr")"
  fi
}
# The store's own part of them: the range read through its index and analysed.
printf "%-34s %s\n" "store read + analysis, a day" \
  "$("$build/bench/station/bench_station_read" "$work/year.db" "2025-06-15 00:00:00" "2025-06-16 00:00:00")"
printf "%-34s %s\n" "store read + analysis, a month" \
  "$("$build/bench/station/bench_station_read" "$work/year.db" "2025-06-01 00:00:00" "2025-07-01 00:00:00")"
timed "report --from D --to D+1" "$clamtool" report --db "$work/year.db" --from 2025-06-15 --to 2025-06-16 \
  -o "$work/day.svg"
timed "table --every 1h, a month" "$clamtool" table --db "$work/year.db" --every 1h --from 2025-06-01 \
  --to 2025-07-01 -o "$work/month.csv"
