#!/usr/bin/python3
"""clamtool's rooms build on one another in one order: a room includes only itself, the rooms
below it and the portable core (analysis, data), never a room above it."""
import pathlib
import re
import sys
import unittest

ROOMS = ["platform", "formats", "report", "commands", "watch", "web"]
CORE = {"analysis", "data", "station"}
# The hook's process code owns its pipes with the simulator's small descriptor owner.
ALLOWED = {("tool/platform/HookProcessPosix.cpp", "sim/UniqueFd.h")}


class Rooms(unittest.TestCase):
    def test_every_include_runs_down(self):
        source = pathlib.Path(sys.argv[1])
        wrong = []
        for room in ROOMS:
            for path in sorted((source / "tool" / room).iterdir()):
                if path.suffix not in (".h", ".cpp"):
                    continue
                name = path.relative_to(source).as_posix()
                for include in re.findall(r'#include "([^"]+)"', path.read_text(encoding="utf-8")):
                    parts = include.split("/")
                    if parts[0] == "tool" and len(parts) == 3 and parts[1] in ROOMS:
                        ok = ROOMS.index(parts[1]) <= ROOMS.index(room)
                    else:
                        ok = parts[0] in CORE or (name, include) in ALLOWED
                    if not ok:
                        wrong.append(f"{name} includes {include}")
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
