#!/bin/sh
# A window as the X server has it. A move of a managed window is carried out by the window
# manager, some time after Wine has taken it as made.
#   at DONE XID X Y   waits up to 10 s until the X window XID stands at (X, Y) on the screen;
#                     writes "there" into DONE, or where it stands
PATH=/usr/bin:/bin
command=$1 done=$2
shift 2
case "$command" in
at)
  xid=$1 x=$2 y=$3 X= Y=
  end=$(($(date +%s) + 10))
  while [ "$(date +%s)" -le "$end" ]; do
    eval "$(xdotool getwindowgeometry --shell "$xid" 2>/dev/null)"
    if [ "$X" = "$x" ] && [ "$Y" = "$y" ]; then echo there > "$done"; exit 0; fi
    sleep 0.02
  done
  echo "failed: the X window $xid stands at ($X, $Y)" > "$done" ;;
*)
  echo "failed: unknown command $command" > "$done" ;;
esac
