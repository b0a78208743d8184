"""clamtool report end to end: the picture rendered by a real SVG renderer (rsvg-convert), its pixels
where known events must be shaded and where they must not, captures without values or times, bad input.

Usage: test_report.py [--wine WINE] [--clamsim CLAMSIM] CLAMTOOL [unittest arguments]
Without --clamsim the simulator's capture is left out (the Windows build has no simulator).
"""
import os
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import test_clamtool  # noqa: E402

CLAMSIM = None
SVG = "{http://www.w3.org/2000/svg}"


def png_pixels(data):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG without interlacing."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    size = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class Picture:
    """A rendered report: its SVG and pixels, with the geometry read from the SVG's row frames."""

    def __init__(self, svg, png, span):
        self.svg = svg.decode("utf-8")
        self.width, self.height, self.rows = png_pixels(png)
        self.span = span
        self.frames = {}
        for match in re.finditer(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" '
                                 r'fill="none" id="channel-(\d+)"', self.svg):
            x, y, w, h = (float(v) for v in match.groups()[:4])
            self.frames[int(match.group(5))] = (x, y, w, h)

    def x(self, seconds):
        x, _, w, _ = self.frames[0]
        return int(x + seconds / self.span * w)

    def pixel(self, x, y):
        return self.rows[int(y)][int(x)]

    def in_clam_row(self, clam, seconds, height=0.25):
        """A pixel of clam's row at `height` of it from the top: at 0.25, an opening of 80 %."""
        _, y, _, h = self.frames[6 + clam]
        return self.pixel(self.x(seconds), y + h * height)

    def below_clam_row(self, clam, seconds):
        """A pixel between clam's row and the next one, where only the alarm is drawn."""
        _, y, _, h = self.frames[6 + clam]
        return self.pixel(self.x(seconds), y + h + 4)

    def legend(self, text):
        """The colour of the legend's swatch for the item whose text starts with `text`."""
        for match in re.finditer(r'<text x="([\d.]+)" y="([\d.]+)"[^>]*>([^<]*)</text>', self.svg):
            if match.group(3).startswith(text):
                return self.pixel(float(match.group(1)) - 12, float(match.group(2)) - 4)
        raise AssertionError("no legend item " + text)


class ReportCase(test_clamtool.ToolCase):
    def render(self, capture, *options, span):
        self.ok("report", capture, "-o", "r.svg", *options)
        png = subprocess.run(["rsvg-convert", os.path.join(self.dir, "r.svg")], capture_output=True, check=True).stdout
        return Picture(self.read("r.svg"), png, span)

    def assertColour(self, actual, expected, where):
        self.assertTrue(all(abs(a - e) <= 3 for a, e in zip(actual, expected)), (where, actual, expected))


class Shading(ReportCase):
    # Seconds since the first record, checked at half minutes, away from the grid of whole minutes.
    SCENARIOS = {
        # Ten clams closed over records 1201 to 1800 (08:20:00 to 08:29:59); the alarm is raised once
        # the group has been closed for 5 minutes (08:25:00) and clears a minute after it reopened.
        "simulator": dict(closed=2, open=8, closure=(1200, 1800), alarm=(1500, 1860), doubted=None),
        # Clams 1 to 10 closed from 2000 s to 2400 s; clam 16 flat, doubted from 3100 s to 3400 s.
        "fixture": dict(closed=3, open=12, closure=(2000, 2400), alarm=(2300, 2460), doubted=(16, 3100, 3400)),
    }

    def capture(self, name):
        if name == "fixture":
            return self.write("c.txt", fixtures.capture(3600, fixtures.group_closure)), 3599
        subprocess.run([CLAMSIM, "--write", os.path.join(self.dir, "c.txt"), "--count", "3600", "--seed", "1",
                        "--start", "2026-03-01 08:00:00", "--calm", "--group-closure", "at=20m,for=10m,animals=10"],
                       check=True, capture_output=True)
        return "c.txt", 3599

    def test_known_events_are_shaded_where_they_are_and_nowhere_else(self):
        for name, known in self.SCENARIOS.items():
            if name == "simulator" and not CLAMSIM:
                continue
            with self.subTest(name):
                capture, span = self.capture(name)
                picture = self.render(capture, span=span)
                white = (255, 255, 255)
                closed = picture.legend("closed")
                alarm = picture.legend("group alarm")
                learning = picture.legend("opening not judged")
                self.assertEqual(len({closed, alarm, learning, white}), 4)
                begin, end = known["closure"]
                raised, cleared = known["alarm"]
                cases = [
                    (picture.in_clam_row(known["closed"], 330), learning, "learning"),
                    (picture.in_clam_row(known["closed"], begin - 30), white, "before the closure"),
                    (picture.in_clam_row(known["closed"], begin + 30), closed, "closure begun"),
                    (picture.in_clam_row(known["closed"], end - 30), closed, "closure ending"),
                    (picture.in_clam_row(known["closed"], end + 90), white, "reopened, alarm cleared"),
                    (picture.in_clam_row(known["open"], (begin + raised) / 2), white, "open animal, alarm pending"),
                    (picture.in_clam_row(known["open"], raised + 30), alarm, "open animal, alarm standing"),
                    (picture.below_clam_row(known["open"], raised - 30), white, "alarm not yet raised"),
                    (picture.below_clam_row(known["open"], raised + 30), alarm, "alarm raised"),
                    (picture.below_clam_row(known["open"], cleared - 30), alarm, "alarm clearing"),
                    (picture.below_clam_row(known["open"], cleared + 30), white, "alarm cleared"),
                    (picture.below_clam_row(known["open"], span - 30), white, "the end"),
                ]
                if known["doubted"]:
                    clam, since, until = known["doubted"]
                    doubted = picture.legend("sensor doubted")
                    cases += [(picture.in_clam_row(clam, since - 60), white, "not yet doubted"),
                              (picture.in_clam_row(clam, since + 60), doubted, "doubted"),
                              (picture.in_clam_row(clam, until + 60), white, "no longer doubted")]
                for actual, expected, where in cases:
                    self.assertColour(actual, expected, where)


class LostData(ReportCase):
    def test_an_animal_without_data_and_an_undetermined_group_are_shaded(self):
        # Clam 5's field reads ERR from 1500 s to 2000 s, every field from 2500 s to 2700 s; 30 bytes
        # of noise come before the first record.
        def gape(clam, t):
            if 2500 <= t < 2700 or (clam == 5 and 1500 <= t < 2000):
                return "ERR"
            return fixtures.moving(clam, t)

        capture = self.write("c.txt", b"\x05~#\x7fgarbage on the line 30 bytes" + fixtures.capture(3600, gape))
        picture = self.render(capture, span=3599)
        white = (255, 255, 255)
        lost = picture.legend("no data from the animal")
        undetermined = picture.legend("group undetermined")
        self.assertEqual(len({lost, undetermined, white}), 3)
        cases = [
            (picture.in_clam_row(5, 1470), white, "clam 5 before its data is lost"),
            (picture.in_clam_row(5, 1750), lost, "clam 5 without data"),
            (picture.in_clam_row(5, 1750, 0.2), lost, "no trace across it"),
            (picture.in_clam_row(5, 2130), white, "clam 5 back"),
            (picture.in_clam_row(4, 1750), white, "clam 4 all along"),
            (picture.below_clam_row(4, 2400), white, "before the group is lost"),
            (picture.below_clam_row(4, 2600), undetermined, "no healthy animal"),
            (picture.below_clam_row(4, 2800), white, "the group back"),
        ]
        for actual, expected, where in cases:
            self.assertColour(actual, expected, where)
        # The noise ahead of the first record takes nothing from the capture's dates: its line is
        # placed a record period before the first date.
        self.assertTrue("2024-05-01 08:00:00 to 08:59:59" in picture.svg, "the title's time span")


class Documented(ReportCase):
    def texts(self, svg):
        root = ElementTree.fromstring(svg)
        return [element.text for element in root.iter(SVG + "text")]

    def test_title_axis_and_counts(self):
        picture = self.render(self.write("c.txt", fixtures.capture(3600, fixtures.group_closure)), span=3599)
        texts = self.texts(picture.svg)
        self.assertIn("2024-05-01 08:00:00 to 08:59:59  ·  59 min 59 s  ·  completeness 100.0 %", texts)
        self.assertTrue(any(t.startswith("c.txt: 3591 lines, 3591 with values, 3591 whole  ·  1 group alarm, 10 "
                                         "closures") for t in texts), texts)
        for label in ["Temperature", "°C/°F", "Conductivity", "mS/cm", "Depth", "ft", "Clam Sensor 16", "08:10",
                      "08:50", "2024-05-01", "date and time (station clock)"]:
            self.assertIn(label, texts)
        # Each animal's closures as the events give them.
        events = self.rows(self.ok("events", "c.txt")[0])[1:]
        labels = [t for t in texts if t.endswith(("closure", "closures"))]
        self.assertEqual(labels, ["%d closure%s" % (n, "" if n == 1 else "s")
                                  for n in (sum(1 for e in events if e[2:5] == ["closure", "begin", str(clam)])
                                            for clam in range(1, 17))])

    def test_captures_without_values_or_times(self):
        self.write("empty.txt", b"")
        self.write("no-values.txt", b"\r\r\nheader\r\r\n,,,\r\r\n")
        for name, detail in [("empty.txt", "0 lines read: nothing to draw."),
                             ("no-values.txt", "3 lines read, 3 without values: nothing to draw.")]:
            out, _ = self.ok("report", name, "-o", "-")
            self.assertEqual(self.texts(out), [name + ": no line with values", detail])
            subprocess.run(["rsvg-convert"], input=out, capture_output=True, check=True)

        undated = self.write("undated.txt", fixtures.capture(3600, dated=False))
        texts = self.texts(self.ok("report", undated, "-o", "-")[0])
        self.assertIn("Lines 1 to 3600  ·  59 min 59 s  ·  completeness 100.0 %", texts)
        self.assertIn("time since line 1 (hours:minutes)", texts)
        self.assertIn("0:10", texts)
        texts = self.texts(self.ok("report", undated, "-o", "-", "--period", "2")[0])
        self.assertIn("Lines 1 to 3600  ·  1 h 59 min  ·  completeness 100.0 %", texts)
        self.assertIn("1:00", texts)
        texts = self.texts(self.ok("report", undated, "-o", "-", "--start", "2024-05-01T22:00:00Z")[0])
        self.assertIn("2024-05-01 22:00:00 to 22:59:59 UTC  ·  59 min 59 s  ·  completeness 100.0 %", texts)
        self.assertIn("date and time (UTC)", texts)

    def test_any_file_name_makes_a_well_formed_title(self):
        names = ["R&D 'one'.txt"] + ([] if test_clamtool.WINE else [b"caf\xe9 <1>.txt"])
        for name in names:
            path = os.path.join(self.dir.encode() if isinstance(name, bytes) else self.dir, name)
            with open(path, "wb") as f:
                f.write(fixtures.capture(5))
            command = [test_clamtool.TOOL, "report", name, "-o", "r.svg"]
            done = subprocess.run(([test_clamtool.WINE] if test_clamtool.WINE else []) + command, cwd=self.dir,
                                  capture_output=True, timeout=test_clamtool.TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stderr)
            texts = self.texts(self.read("r.svg"))
            shown = name if isinstance(name, str) else "caf\ufffd <1>.txt"
            self.assertTrue(any(t.startswith(shown + ": 5 lines") for t in texts), texts)


class BadInput(ReportCase):
    def test_bad_files_exit_1_and_leave_nothing(self):
        capture = self.write("c.txt", fixtures.capture(5))
        os.mkdir(os.path.join(self.dir, "folder"))
        cases = [
            (["missing.txt", "-o", "r.svg"], "missing.txt"),
            (["folder", "-o", "r.svg"], "folder"),
            ([capture, "-o", os.path.join("no-such-folder", "r.svg")], "no-such-folder"),
            ([capture, "-o", "folder"], "folder"),
        ]
        for args, name in cases:
            status, _, err = self.run_tool("report", *args)
            self.assertEqual(status, 1, (args, err))
            self.assertRegex(err, "clamtool: .*%s.*: [A-Z][a-z]" % name)
        status, _, err = self.run_tool("report", capture)
        self.assertEqual(status, 2, err)
        self.assertIn("--output is required", err)
        self.assertEqual(self.files(), ["c.txt", "folder"])
        self.assertEqual(os.listdir(os.path.join(self.dir, "folder")), [])


def main():
    global CLAMSIM
    args = sys.argv[1:]
    if args[:1] == ["--wine"]:
        test_clamtool.WINE = args[1]
        args = args[2:]
    if args[:1] == ["--clamsim"]:
        CLAMSIM = os.path.abspath(args[1])
        args = args[2:]
    test_clamtool.TOOL = os.path.abspath(args[0])
    unittest.main(argv=[sys.argv[0]] + args[1:], verbosity=2)


if __name__ == "__main__":
    main()
