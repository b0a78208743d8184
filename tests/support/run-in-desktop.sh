#!/bin/sh
# Runs a Windows test program in a Wine virtual desktop of its own: <wine> <program.exe> [args].
# Without a window manager, every window or message box that is hidden or closed costs Wine about
# two seconds of waiting for X; inside a virtual desktop Wine draws all windows in one X window and
# hiding is immediate. The desktop is chosen per program through the prefix's application
# defaults, so the program's exit code comes back (a desktop started by explorer would keep it).
wine=$1
program=$2
shift 2
name=$(basename "$program")
"$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\Explorer" /v Desktop /t REG_SZ /d "$name" /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$name" /t REG_SZ /d 1280x1024 /f >/dev/null 2>&1
exec "$wine" "$program" "$@"
