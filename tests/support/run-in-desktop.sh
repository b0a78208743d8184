#!/bin/sh
# Runs a Windows test program in a Wine virtual desktop of its own: <wine> <program.exe> [args].
# Without a window manager, every window or message box that is hidden or closed costs Wine about
# two seconds of waiting for X; inside a virtual desktop Wine draws all windows in one X window and
# hiding is immediate.
#
# The program is started from inside its desktop (by the desktop's explorer, through cmd). A
# program that joins a desktop through the prefix's application defaults may set up Wine's display
# devices for the real screen before it learns of the desktop, and Wine 8 then fails to read them
# back in that process for good ("Failed to read display config" with WINEDEBUG=err+system):
# every display query there rebuilds them under a cross-process mutex and, while holding it, waits
# for the window manager's lock. A thread that shows, moves or hides a window holds that lock and
# needs the display devices, so two threads working on windows at once deadlock: a message box
# closing on one thread while another thread paints its own box hangs both for good.
#
# Each run gets a desktop of its own: the explorer of the previous run's desktop may not have
# ended yet and would not start the program. That explorer keeps the program's exit code to
# itself, so the batch file that runs the program writes it out.
wine=$1
program=$2
shift 2

work=$(mktemp -d) || exit 125
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "$(realpath "$1")" | tr / '\\'; }
# A batch file reads % as the start of a variable.
batch_text() { printf '%s' "$1" | sed 's/%/%%/g'; }

{
    printf '@cd /d "%s"\r\n' "$(batch_text "$(windows_path .)")"
    printf '@"%s"' "$(batch_text "$(windows_path "$program")")"
    for arg in "$@"; do
        case $arg in
        *'"'* | *'
'*)
            echo "run-in-desktop: cannot pass the argument: $arg" >&2
            exit 125 ;;
        esac
        printf ' "%s"' "$(batch_text "$arg")"
    done
    printf '\r\n'
    printf '@>"%s\\exit-code" echo %%ERRORLEVEL%%\r\n' "$(batch_text "$(windows_path "$work")")"
} > "$work/run.bat" || exit 125

"$wine" explorer "/desktop=$(basename "$program")-$$,1280x1024" cmd /c "$(windows_path "$work/run.bat")"

code=$(tr -dc '0-9-' < "$work/exit-code" 2>/dev/null)
if [ -z "$code" ]; then
    echo "run-in-desktop: $program did not report an exit code" >&2
    exit 125
fi
[ "$code" -eq 0 ] && exit 0
code=$((code & 255))
[ "$code" -eq 0 ] && code=1   # a nonzero code that the shell would see as success
exit "$code"
