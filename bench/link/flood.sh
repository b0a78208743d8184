#!/usr/bin/env bash
# Floods the acquisition's reader from the simulator and reports the bytes per second it takes,
# checking that the capture holds every byte sent.
# Usage: bench/link/flood.sh [SECONDS]   (default 10)
# Needs clamsim from the native build ($MONITOR_BUILD/native, or CLAMSIM=path), link_reader_flood
# from the Windows build ($MONITOR_BUILD/win, or FLOOD_BENCH=path), DISPLAY and a running Wine
# server; COM1 of the prefix must be free.
set -uo pipefail
source "$(dirname "$0")/../../scripts/env.sh"
seconds=${1:-10}
clamsim=${CLAMSIM:-$MONITOR_BUILD/native/sim/clamsim}
bench=${FLOOD_BENCH:-$MONITOR_BUILD/win/bench/link/link_reader_flood.exe}
work=$(mktemp -d)
sim=
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$clamsim" --link "$MONITOR_PORTS_DIR/COM1" --flood "$seconds" --tx-log "$work/sent.bin" \
  --after-hangup exit 2>"$work/clamsim.log" &
sim=$!
for _ in $(seq 100); do [ -L "$MONITOR_PORTS_DIR/COM1" ] && break; sleep 0.05; done
(cd "$work" && wine "$bench" "$work/sent.bin")
status=$?
grep -h "flood ended" "$work/clamsim.log" || tail -n 5 "$work/clamsim.log"
exit $status
