#!/usr/bin/env bash
# Regenerates Monitor.ico from make-icon.cpp. The .ico is kept in the tree, so the Windows build
# needs neither this script nor a native compiler.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(mktemp -d)
trap 'rm -rf "$tool"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra -o "$tool/make-icon" "$here/make-icon.cpp"
"$tool/make-icon" "$here/Monitor.ico"
