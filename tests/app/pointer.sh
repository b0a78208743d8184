#!/bin/sh
# The X server's own pointer, for what the system's input queue does not reach: a title-bar drag
# is carried out by the window manager, which follows the X pointer.
#   drag DONE X0 Y0 X1 Y1   press the left button at (X0, Y0), move to (X1, Y1) in small steps at
#                           an operator's pace, release; writes "dragged" into DONE
PATH=/usr/bin:/bin
command=$1 done=$2
shift 2
case "$command" in
drag)
  x0=$1 y0=$2 x1=$3 y1=$4
  steps="xdotool mousemove --sync $x0 $y0 mousedown 1"
  for i in 1 2 3 4 5 6 7 8 9 10; do
    steps="$steps sleep 0.03 mousemove --sync $((x0 + (x1 - x0) * i / 10)) $((y0 + (y1 - y0) * i / 10))"
  done
  if error=$($steps sleep 0.03 mouseup 1 2>&1); then echo dragged > "$done"; else echo "failed: $error" > "$done"; fi ;;
*)
  echo "failed: unknown command $command" > "$done" ;;
esac
