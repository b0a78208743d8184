#!/bin/sh
# A folder in which nothing can be renamed, created or removed, whoever asks (root included),
# while the files already in it can still be written and emptied.
#   set DONE DIR     make DIR immutable; writes "set" into DONE, or why not
#   clear DONE DIR   undo it; writes "cleared" into DONE
PATH=/usr/bin:/bin:/sbin:/usr/sbin
command=$1 done=$2 dir=$3
case "$command" in
set)
  if ! command -v chattr >/dev/null 2>&1; then echo "unsupported: chattr is not installed" > "$done"
  elif error=$(chattr +i "$dir" 2>&1); then echo set > "$done"
  else echo "unsupported: $error" > "$done"; fi ;;
clear)
  if error=$(chattr -i "$dir" 2>&1); then echo cleared > "$done"; else echo "failed: $error" > "$done"; fi ;;
*)
  echo "failed: unknown command $command" > "$done" ;;
esac
