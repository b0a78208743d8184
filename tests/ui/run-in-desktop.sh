#!/usr/bin/env bash
# Runs a Windows test program in a Wine virtual desktop: called as <wine> <program.exe> [gtest args].
# Inside a virtual desktop Wine manages the windows itself, so showing and hiding a page costs no
# wait for a window manager that is not there (about 2 s per hidden window on a bare X server).
# The desktop does not pass the program's exit code on, so the verdict comes from its XML report,
# whose path (given as Z:/unix/path or /unix/path) the program is given in Windows form.
set -uo pipefail
wine=$1
program=$2
shift 2

report=
args=()
for arg in "$@"; do
  case $arg in
    --gtest_output=xml:*) report=${arg#--gtest_output=xml:}; report=${report#Z:} ;;
    *) args+=("$arg") ;;
  esac
done
if [ -z "$report" ]; then
  report=$(mktemp --suffix=.xml)
  trap 'rm -f "$report"' EXIT
fi
mkdir -p "$(dirname "$report")"
rm -f "$report"
args+=(--gtest_output=xml:"$(winepath -w "$report")")

name=$(basename "$program" .exe)
"$wine" explorer /desktop="$name,1280x1024" "$program" "${args[@]}"

if [ ! -s "$report" ]; then
  echo "run-in-desktop: $program left no test report (it did not start, crashed or was stopped)" >&2
  exit 1
fi
grep -q '<testsuites [^>]*failures="0"' "$report" && grep -q '<testsuites [^>]*errors="0"' "$report"
