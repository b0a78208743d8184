# Shared environment of the project's scripts: source it, do not run it.
# MONITOR_BUILD can point the build tree elsewhere; everything else follows from it.
MONITOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MONITOR_BUILD=${MONITOR_BUILD:-$MONITOR_ROOT/build}
export MONITOR_ROOT MONITOR_BUILD
export WINEPREFIX=$MONITOR_BUILD/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine prefix maps COM1 and COM2 to these paths; a test or the simulator links a
# pseudo-terminal there before a program opens the port.
export MONITOR_PORTS_DIR=$MONITOR_BUILD/ports
