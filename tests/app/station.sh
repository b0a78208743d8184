#!/bin/sh
# Starts and stops, for the end-to-end tests, what watches a station: an MQTT broker on 127.0.0.1
# at a free port, a subscriber to the station's topics and clamtool watch on the monitor's capture,
# publishing to the broker and with an alarm command that notes when it ran and what it was given.
# Wine starts this Unix script without a process handle: "DIR/station.done" reports.
#   start DIR CLAMTOOL CAPTURE [WATCH OPTION...]   files in DIR: mqtt.txt (topic payload a line),
#                                                 alarms.txt (the time the command ran, then the event),
#                                                 watch.out, watch.err, mosquitto.log
#   stop DIR
PATH=/usr/bin:/bin:/usr/sbin:/sbin
command=$1 dir=$2
shift 2

stop() {
  for name in watch subscriber broker; do
    if [ -f "$dir/$name.pid" ]; then
      pid=$(cat "$dir/$name.pid")
      kill "$pid" 2>/dev/null
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      kill -9 "$pid" 2>/dev/null
      rm -f "$dir/$name.pid"
    fi
  done
}

case "$command" in
start)
  clamtool=$1 capture=$2
  shift 2
  stop
  rm -f "$dir/mqtt.txt" "$dir/alarms.txt" "$dir/watch.out" "$dir/watch.err" "$dir/mosquitto.log"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'listener %s 127.0.0.1\nallow_anonymous true\nlog_dest stderr\nlog_type all\n' "$port" > "$dir/mosquitto.conf"
  # Sessions of their own: nothing here outlives the test or takes Wine's terminal.
  setsid mosquitto -c "$dir/mosquitto.conf" </dev/null >/dev/null 2>"$dir/mosquitto.log" &
  echo $! > "$dir/broker.pid"
  for _ in $(seq 100); do mosquitto_pub -p "$port" -t probe -n 2>/dev/null && break; sleep 0.05; done
  setsid mosquitto_sub -p "$port" -t 'stations/e2e/#' -q 1 -v </dev/null >"$dir/mqtt.txt" 2>/dev/null &
  echo $! > "$dir/subscriber.pid"
  for _ in $(seq 100); do grep -q "stations/e2e/#" "$dir/mosquitto.log" && break; sleep 0.05; done
  setsid "$clamtool" watch "$capture" --json --mqtt "127.0.0.1:$port" --topic stations/e2e \
    --on-alarm "date +%s.%N >> '$dir/alarms.txt'; cat >> '$dir/alarms.txt'" "$@" \
    </dev/null >"$dir/watch.out" 2>"$dir/watch.err" &
  echo $! > "$dir/watch.pid"
  for _ in $(seq 100); do grep -q "mqtt: connected" "$dir/watch.err" 2>/dev/null && break; sleep 0.05; done
  if grep -q "mqtt: connected" "$dir/watch.err"; then echo started > "$dir/station.done"
  else echo "failed: $(cat "$dir/watch.err")" > "$dir/station.done"; fi ;;
stop)
  stop
  echo stopped > "$dir/station.done" ;;
esac
