# Shared environment of the project's scripts: source it, do not run it.
# MONITOR_BUILD can point the build tree elsewhere (a relative path is taken from the current
# folder); everything else follows from it.
MONITOR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MONITOR_BUILD=$(realpath -m "${MONITOR_BUILD:-$MONITOR_ROOT/build}")
export MONITOR_ROOT MONITOR_BUILD
# The first X display number that the scripts try for a virtual display; each takes the first
# free one from there.
export MONITOR_FIRST_DISPLAY=${MONITOR_FIRST_DISPLAY:-90}
# MONITOR_WINE_DIR holds the project's Wine prefix (wine/) and the pseudo-terminal links that the
# prefix maps as COM1 and COM2 (ports/): the build folder unless set (scripts/test sets its own, so
# that a monitor started by scripts/run keeps its port and its Wine server). Wine wants an
# absolute prefix.
MONITOR_WINE_DIR=$(realpath -m "${MONITOR_WINE_DIR:-$MONITOR_BUILD}")
export MONITOR_WINE_DIR
export WINEPREFIX=$MONITOR_WINE_DIR/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A test or the simulator links a pseudo-terminal here before a program opens the port.
export MONITOR_PORTS_DIR=$MONITOR_WINE_DIR/ports
