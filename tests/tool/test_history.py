"""Several captures read as one history: their order, where each row came from, the gap between
two acquisitions, the time range and what is left unread.

Usage: test_history.py [--wine WINE] [--clamsim CLAMSIM] CLAMTOOL [unittest arguments]
"""
import datetime
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import test_clamtool  # noqa: E402
from test_clamtool import ToolCase  # noqa: E402

DAY = datetime.datetime(2026, 3, 1, 23, 50, 0)


def base(name):
    """The file name without its folder, whichever separator the program used."""
    return re.split(r"[\\/]", name)[-1]


class History(ToolCase):
    def setUp(self):
        super().setUp()
        os.mkdir(os.path.join(self.dir, "station"))
        # Two acquisitions, the later one's name sorting first: ten minutes from 21:50, then twenty
        # from 23:50, past midnight.
        self.write("station/z-earlier.txt", fixtures.capture(600, start=DAY - datetime.timedelta(hours=2)))
        self.write("station/a-later.txt", fixtures.capture(1200, start=DAY))
        self.write("station/notes.md", b"not a capture\n")

    def table(self, *args):
        return self.rows(self.ok("table", *args)[0])

    def test_captures_in_the_order_of_their_records(self):
        expected = [("z-earlier.txt", str(n)) for n in range(1, 601)] + [("a-later.txt", str(n)) for n in range(1, 1201)]
        for args in (["station/a-later.txt", "station/z-earlier.txt"], ["station"], ["station/*.txt"], ["station/?-*"]):
            rows = self.table(*args)
            self.assertEqual(rows[0][:3], ["time", "file", "line"], args)
            self.assertEqual([(base(row[1]), row[2]) for row in rows[1:]], expected, args)
        # One capture named alone keeps the table of one capture.
        self.assertEqual(self.table("station/a-later.txt")[0][:2], ["time", "line"])

    def test_the_time_between_two_acquisitions_is_a_gap(self):
        rows = self.rows(self.ok("events", "station")[0])
        header = rows[0]
        self.assertEqual(header[:3], ["time", "file", "line"])
        events = [dict(zip(header, row)) for row in rows[1:]]
        gaps = [e for e in events if e["event"] == "data gap"]
        self.assertEqual(len(gaps), 1, events)
        gap = gaps[0]
        self.assertEqual((base(gap["start_file"]), gap["start_line"]), ("z-earlier.txt", "600"))
        self.assertEqual((base(gap["end_file"]), gap["end_line"]), ("a-later.txt", "1"))
        self.assertEqual(gap["duration_s"], "6601")
        # The same fields in JSON.
        first = json.loads(self.ok("events", "station", "--json")[0].splitlines()[0])
        self.assertEqual(list(first)[:3], ["time", "file", "line"])

    def test_a_range_selects_records_and_skips_captures(self):
        # A date alone is the whole day.
        rows = self.table("station", "--from", "2026-03-02")
        self.assertEqual(len(rows) - 1, 600)
        self.assertEqual(rows[1][0], "2026-03-02T00:00:00")
        day = self.table("station", "--from", "2026-03-01", "--to", "2026-03-01")
        self.assertEqual(len(day) - 1, 1200)
        self.assertEqual(day[-1][0], "2026-03-01T23:59:59")
        # A capture wholly outside the range is not read: its fault goes unnoticed.
        self.write("station/c-outside.txt", fixtures.capture(10, start=DAY - datetime.timedelta(hours=5)) + b"junk\r\r\n")
        status, out, err = self.run_tool("summary", "station", "--from", "2026-03-01T21:50:00",
                                         "--to", "2026-03-01T21:55:00", "--json")
        self.assertEqual(status, 0, err)
        summary = json.loads(out)
        self.assertEqual([base(name) for name in summary["captures"]], ["z-earlier.txt"])
        self.assertEqual(summary["lines"]["read"], 300)
        self.assertEqual((summary["first_time"], summary["last_time"]), ("2026-03-01T21:50:00", "2026-03-01T21:54:59"))
        self.assertEqual(err, "")
        # A capture whose last records carry no time cannot be judged by its end: it is read.
        self.write("station/c-outside.txt", fixtures.capture(10, start=DAY - datetime.timedelta(hours=5)) +
                   b"junk\r\r\n" * 20000)
        status, out, err = self.run_tool("summary", "station", "--from", "2026-03-01T21:50:00", "--json")
        self.assertEqual(status, 0, err)
        self.assertEqual(len(json.loads(out)["captures"]), 3)

    def test_bad_ranges_and_inputs(self):
        for args, status, message in [
            (["station", "--from", "2026-03-02", "--to", "2026-03-01"], 2, "not before --to"),
            (["station", "--from", "yesterday"], 2, "wants a date"),
            (["station", "-"], 2, "standard input"),
            (["station/*.csv"], 1, "No file matches"),
            (["empty"], 1, "No capture"),
        ]:
            os.makedirs(os.path.join(self.dir, "empty"), exist_ok=True)
            got, _, err = self.run_tool("events", *args)
            self.assertEqual(got, status, (args, err))
            self.assertIn(message, err, args)


if __name__ == "__main__":
    test_clamtool.main()
