#!/bin/sh
# Starts and stops the instrument simulator for the end-to-end tests, which run it through Wine's
# ability to start Unix programs (no process handle comes back: "DIR/clamsim.done" reports).
#   start DIR CLAMSIM PORT [OPTION...]  link a fresh simulator at $MONITOR_PORTS_DIR/PORT, logs in DIR
#   stop DIR                            stop it and remove the links
# The prefix maps COM1 and COM2 to that folder; any other PORT is mapped for the run by a link in
# the prefix's dosdevices folder, where Wine looks up device names.
PATH=/usr/bin:/bin
command=$1 dir=$2
shift 2
[ -n "$MONITOR_PORTS_DIR" ] || { echo "failed: MONITOR_PORTS_DIR is not set" > "$dir/clamsim.done"; exit 1; }

stop() {
  if [ -f "$dir/clamsim.pid" ]; then
    pid=$(cat "$dir/clamsim.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/clamsim.pid"
  fi
  if [ -f "$dir/clamsim.links" ]; then
    while read -r made; do rm -f "$made"; done < "$dir/clamsim.links"
    rm -f "$dir/clamsim.links"
  fi
}

case "$command" in
start)
  simulator=$1 port=$2
  shift 2
  stop
  link=$MONITOR_PORTS_DIR/$port
  echo "$link" > "$dir/clamsim.links"
  case "$port" in
  COM1 | COM2) ;;
  *)
    device=$WINEPREFIX/dosdevices/$(echo "$port" | tr 'A-Z' 'a-z')
    ln -sfn "$link" "$device" && echo "$device" >> "$dir/clamsim.links" ;;
  esac
  rm -f "$dir/clamsim.log" "$dir/clamsim-tx.log" "$dir/clamsim.control"
  # Its own session: the simulator outlives nothing of Wine's and Wine's server never takes its
  # terminal as a controlling terminal.
  setsid "$simulator" --link "$link" --tx-log "$dir/clamsim-tx.log" --control "$dir/clamsim.control" "$@" \
    </dev/null >/dev/null 2>"$dir/clamsim.log" &
  echo $! > "$dir/clamsim.pid"
  for _ in $(seq 200); do
    [ -L "$link" ] && [ -p "$dir/clamsim.control" ] && break
    sleep 0.02
  done
  if [ -L "$link" ] && [ -p "$dir/clamsim.control" ]; then echo started > "$dir/clamsim.done"; else echo failed > "$dir/clamsim.done"; fi ;;
stop)
  stop
  echo stopped > "$dir/clamsim.done" ;;
esac
