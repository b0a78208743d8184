# The virtual display, its window manager and the Wine server that the scripts running Windows
# programs share: source it after env.sh. Each start notes what it started; the stops end only that.

# Starts Xvfb on the first free display from MONITOR_FIRST_DISPLAY, with a window manager, and
# exports DISPLAY; logs go to the given folder. Returns non-zero, saying why, when it cannot.
#
# The window manager is there for speed: without one, Wine waits about two seconds for it at
# every window it hides (a tab switch, a message box closed, the end of the program). icewm
# answers at once and changes nothing else the monitor relies on: Wine still draws the title bars
# (icewm honours the windows' no-decoration hints), windows stay where the program puts them, and
# owned windows stay above their owner, also when the owner is shown after them or activated.
monitor_start_display() { # log folder
  # A display that another program takes over just after it answered loses the window manager:
  # start afresh on the next free one, a few times.
  local attempt
  for attempt in 1 2 3; do
    monitor_start_display_once "$1" && return 0
    [ -n "${monitor_wm_failed:-}" ] || return 1
    echo "starting the virtual display again (attempt $((attempt + 1)))" >&2
  done
  return 1
}

monitor_start_display_once() { # log folder
  local log=$1 display=$MONITOR_FIRST_DISPLAY
  mkdir -p "$log"
  monitor_xvfb_pid= monitor_wm_failed=
  while [ -z "$monitor_xvfb_pid" ]; do
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$log/xvfb.log" 2>&1 &
    monitor_xvfb_pid=$!
    export DISPLAY=":$display"
    for _ in $(seq 100); do
      xdpyinfo >/dev/null 2>&1 && break
      kill -0 "$monitor_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if ! xdpyinfo >/dev/null 2>&1; then
      kill "$monitor_xvfb_pid" 2>/dev/null || true
      wait "$monitor_xvfb_pid" 2>/dev/null || true
      monitor_xvfb_pid=
      # Another program took the display in the meantime: try the next one.
      if grep -q "already active" "$log/xvfb.log"; then display=$((display + 1)); continue; fi
      echo "the virtual display :$display did not start ($log/xvfb.log):" >&2
      tail -n 20 "$log/xvfb.log" >&2
      return 1
    fi
  done

  mkdir -p "$log/icewm"
  printf 'ShowTaskBar=0\n' >"$log/icewm/preferences"
  ICEWM_PRIVCFG=$log/icewm icewm >"$log/icewm.log" 2>&1 &
  monitor_wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$monitor_wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the window manager did not start on $DISPLAY ($log/icewm.log):" >&2
  tail -n 20 "$log/icewm.log" >&2
  monitor_stop_display
  monitor_wm_failed=1
  return 1
}

monitor_stop_display() {
  local pid
  for pid in ${monitor_wm_pid:-} ${monitor_xvfb_pid:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  monitor_wm_pid= monitor_xvfb_pid=
  return 0
}

# Starts a persistent Wine server for the prefix unless one runs (another script's, or a user's
# session on the same prefix), with its output in the given file: a server started by a program
# would write the pseudo-terminals' hang-up reports on the terminal, and under CTest inherit its
# pipes and make every test wait for the server's linger.
monitor_start_wineserver() { # log file
  monitor_own_wineserver=
  if wineserver -p </dev/null >"$1" 2>&1; then
    monitor_own_wineserver=1
  fi
  return 0
}

monitor_stop_wineserver() {
  if [ -n "${monitor_own_wineserver:-}" ]; then
    wineserver -k 2>/dev/null || true
    monitor_own_wineserver=
  fi
  return 0
}
