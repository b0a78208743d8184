"""clamtool end to end: options, exit statuses, outputs, pandas, events of known captures, bad input.

Usage: test_clamtool.py [--wine WINE] [--clamsim CLAMSIM] CLAMTOOL [unittest arguments]
With --wine the Windows program runs under Wine; every case runs in a temporary folder with
relative file names, which both builds take alike.
"""
import csv
import datetime
import html.parser
import io
import itertools
import os
import random
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402

TOOL = None
WINE = None
WINDOWS = False
CLAMSIM = None
TIMEOUT = 120

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHANNELS = fixtures.channel_columns()
HEADER = ["time", "line"] + CHANNELS
# The events' fields, the CSV columns and the JSON members alike, in this order, with what JSON
# makes of each: text, a number, or the animals' numbers as an array.
EVENT_FIELDS = [("time", str), ("line", float), ("event", str), ("phase", str), ("clam", float), ("start", str),
                ("start_line", float), ("end", str), ("end_line", float), ("duration_s", float),
                ("lowest_opening_pct", float), ("closed", float), ("healthy", float), ("needed", float),
                ("animals", list)]


def numpy_float32():
    """The single-precision number nearest to a float."""
    import numpy
    return numpy.float32


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        # The last of the clean-ups, after whatever a test added for what it made in the folder.
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        return name

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def command(self, *args):
        return ([WINE] if WINE else []) + [TOOL] + list(args)

    def run_tool(self, *args):
        done = subprocess.run(self.command(*args), cwd=self.dir, capture_output=True, timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

    def start_tool(self, *args):
        """The tool running, its standard input a pipe for the test to write; killed at the end of
        the test if it is still running."""
        process = subprocess.Popen(self.command(*args), cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.__exit__, None, None, None)
        self.addCleanup(process.kill)
        return process

    def temporaries(self):
        return [os.path.join(folder, name) for folder, _, names in os.walk(self.dir)
                for name in names if name.endswith(".tmp")]

    def ok(self, *args):
        status, out, err = self.run_tool(*args)
        self.assertEqual(status, 0, err)
        return out, err

    def files(self):
        return sorted(os.listdir(self.dir))

    def rows(self, data):
        return list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))

    def simulator(self, *args):
        """clamsim run in the test's folder; its standard output."""
        done = subprocess.run([CLAMSIM] + list(args), cwd=self.dir, capture_output=True, timeout=TIMEOUT, check=True)
        return done.stdout.decode()


class CommandLine(ToolCase):
    def subcommands(self):
        """The commands the top-level help lists."""
        lines = self.ok("--help")[0].decode().splitlines()
        listed = lines[lines.index("commands:") + 1:]
        return [line.split()[0] for line in itertools.takewhile(str.strip, listed)]

    def test_every_help_fits_80_columns(self):
        texts = {"clamtool": self.ok("--help")[0].decode()}
        for command in self.subcommands():
            texts[command] = self.ok(command, "--help")[0].decode()
        if CLAMSIM:
            texts["clamsim"] = self.simulator("--help")
        self.assertIn("watch", texts)
        for name, text in texts.items():
            for line in text.splitlines():
                self.assertLessEqual(len(line), 80, (name, line))

    def test_the_windows_build_says_what_it_leaves_out(self):
        def help_text(*command):
            return " ".join(self.ok(*command, "--help")[0].decode().split())
        text = help_text()
        if WINE:
            self.assertNotIn("serve", self.subcommands())
            self.assertIn("The station's page (serve) is not part of this build", text)
            self.assertIn("--mqtt is not part of this build", help_text("watch"))
        else:
            self.assertIn("serve", self.subcommands())
            self.assertNotIn("not part of this build", text)

    def test_version_names_the_release_and_the_commit(self):
        lines = {self.ok(*args)[0].decode() for args in [["--version"]] +
                 [[command, "--version"] for command in self.subcommands()]}
        self.assertEqual(len(lines), 1, lines)
        line = lines.pop()
        match = re.fullmatch(r"clamtool (\d+\.\d+\.\d+) \(commit ([0-9a-f]{7,40}|unknown)\)\r?\n", line)
        self.assertTrue(match, line)
        commit = match.group(2)
        if commit != "unknown":
            known = subprocess.run(["git", "-C", SOURCE, "cat-file", "-e", commit + "^{commit}"], capture_output=True)
            self.assertEqual(known.returncode, 0, "%s is no commit of %s" % (commit, SOURCE))
        if CLAMSIM:
            self.assertEqual(self.simulator("--version"), "clamsim %s (commit %s)\n" % match.groups())

    def test_help_documents_every_option(self):
        out, _ = self.ok("--help")
        for command in ("table", "summary", "events", "report"):
            self.assertIn(command, out.decode())
        common = ["--output", "--start", "--period", "--utc-offset", "--ref", "--learn", "--percentiles",
                  "--min-range", "--close-below", "--reopen-above", "--flat-range", "--flat-time", "--wide-open",
                  "--stuck-time", "--gap-periods", "--min-closure", "--group-count", "--group-time",
                  "--group-clear", "--help"]
        extra = {"table": ["--qc", "--all-lines", "--behaviour", "--every", "--stats"], "summary": ["--json"], "events": ["--json"], "report": []}
        for command, options in extra.items():
            out, _ = self.ok(command, "--help")
            text = out.decode()
            self.assertIn("Usage: clamtool %s [OPTIONS] [CAPTURE...]" % command, text)
            for option in common + options:
                self.assertIn(option, text, command)

    def test_bad_command_lines_exit_2_with_the_usage_line(self):
        capture = self.write("c.txt", fixtures.capture(5))
        cases = [
            ([], "usage: clamtool COMMAND"),
            (["tabel", capture], "usage: clamtool COMMAND"),
            (["table"], "CAPTURE: is required"),
            (["table", capture, "--bogus"], "clamtool table [OPTIONS] [CAPTURE...]"),
            (["table", capture, "--period", "-1", "-o", "t.csv"], "--period"),
            (["table", capture, "--start", "yesterday"], "--start"),
            (["table", capture, "--utc-offset", "+25:00"], "--utc-offset"),
            (["events", capture, "--group-time", "5 minutes"], "--group-time"),
            (["events", capture, "--ref", "3=abc:100"], "--ref"),
            (["events", capture, "--close-below", "40"], "--close-below"),
            (["summary", capture, "--percentiles", "95,5"], "percentiles"),
            (["table", capture, "--qc", "--range", "Salinity=1:2"], "Dissolved Oxygen, Depth, pH"),
            (["table", capture, "--qc", "--fail-range", "pH=9:6"], "pH=9:6"),
            (["table", capture, "--qc", "--range", "pH=six:9"], "pH=six:9"),
            (["table", capture, "--range", "pH=6:9"], "--qc"),
            (["table", capture, "--every", "7m"], "--every: wants an interval that divides a day"),
            (["table", capture, "--every", "15 m"], "'15 m'"),
            (["table", capture, "--every", "0.5s"], "'0.5s'"),
            (["table", capture, "--every", "2d"], "'2d'"),
            (["table", capture, "--every", "1h", "--stats", "mean,median"], "'median'"),
            (["table", capture, "--every", "1h", "--stats", "min,min"], "min twice"),
            (["table", capture, "--stats", "mean"], "--every"),
            (["table", capture, "--every", "1h", "--qc"], "--every"),
            (["table", capture, "--every", "1h", "--behaviour"], "--every"),
        ]
        for args, expected in cases:
            status, out, err = self.run_tool(*args)
            self.assertEqual(status, 2, (args, err))
            self.assertIn("usage: clamtool", err.lower(), args)
            self.assertIn(expected, err, args)
            self.assertEqual(out, b"", args)
        self.assertEqual(self.files(), ["c.txt"])

    def test_unreadable_and_unwritable_files_exit_1(self):
        capture = self.write("c.txt", fixtures.capture(5))
        os.mkdir(os.path.join(self.dir, "folder"))
        cases = [
            (["table", "missing.txt", "-o", "t.csv"], "missing.txt"),
            (["summary", "folder"], "folder"),
            (["events", capture, "-o", os.path.join("no-such-folder", "e.csv")], "no-such-folder"),
            (["table", capture, "-o", "folder"], "folder"),
        ]
        for args, name in cases:
            status, _, err = self.run_tool(*args)
            self.assertEqual(status, 1, (args, err))
            self.assertIn(name, err)
            # The system's reason follows the name.
            self.assertRegex(err, "clamtool: .*%s.*: [A-Z][a-z]" % name)
        self.assertEqual(self.files(), ["c.txt", "folder"])
        self.assertEqual(os.listdir(os.path.join(self.dir, "folder")), [])


class Table(ToolCase):
    def test_header_values_and_times(self):
        capture = self.write("c.txt", b"2024-05-01 08:00:00,0.1,45,9.25,-30,7.8,2,1.5,7,"
                                      b"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,1e3\r\r\n"
                                      b"2024-05-01T08:00:01.5+02:00,1e39,abc,,3.4028235e38,100000,99999,-0,1e-4,0.001,1e6" +
                                      b",1" * 15 + b"\r\n")
        out, err = self.ok("table", capture)
        rows = self.rows(out)
        self.assertEqual(rows[0], HEADER)
        self.assertEqual(rows[1][:9], ["2024-05-01T08:00:00", "1", "0.1", "45", "9.25", "-30", "7.8", "2", "1.5"])
        self.assertEqual(rows[1][9:], [str(n) for n in range(1, 16)] + ["1000"])
        # Shortest texts: an exponent form where it is shorter; entry 7 (0.001) is no channel.
        self.assertEqual(rows[2][:11], ["2024-05-01T08:00:01.5+02:00", "2", "inf", "", "3.4028235e+38", "1e+05",
                                         "99999", "-0", "1e-04", "1e+06", "1"])
        self.assertTrue(out.endswith(b"\r\n") and out.count(b"\r\n") == 3)
        self.assertEqual(err, "")

    def test_line_ends_read_the_same(self):
        records = fixtures.capture(20)
        tables = [self.ok("table", self.write(name, records.replace(b"\r\r\n", end)))[0]
                  for name, end in (("a", b"\r\r\n"), ("b", b"\r\n"), ("c", b"\n"))]
        self.assertEqual(tables[0], tables[1])
        self.assertEqual(tables[0], tables[2])

    def test_quality_flags(self):
        capture = self.write("c.txt", b"t,-20,45,abc,-30,7.8,2,1e39,7,100,2600" + b",1000" * 14 + b"\r\n" +
                                      b"t,-20,45\r\n")
        out, _ = self.ok("table", capture, "--qc", "--all-lines")
        rows = self.rows(out)
        self.assertEqual(rows[0][2:6], ["Temperature [°C/°F]", "Temperature QC", "Conductivity [mS/cm]",
                                         "Conductivity QC"])
        flags = rows[1][3::2]
        self.assertEqual(len(flags), 23)
        # Out of scale, pass, no number, pass x3, not finite, pass, out of range, then passes.
        self.assertEqual(flags[:9], ["3", "1", "4", "1", "1", "1", "4", "1", "3"])
        self.assertEqual(set(flags[9:]), {"1"})
        self.assertEqual(rows[1][:3], ["", "1", "-20"])
        # A line of another field count: no value is taken, every field missing.
        self.assertEqual(set(rows[2][3::2]), {"9"})
        self.assertEqual(set(rows[2][2::2]), {""})

    def test_gross_range(self):
        """(options, channel, value, flag): 4 for what no sensor gives, 3 outside the suspect span."""
        cases = [
            ((), "Turbidity", "-0.5", "4"),
            ((), "Turbidity", "-0", "1"),
            ((), "Turbidity", "12", "3"),
            ((), "Chlorophyll", "-1", "4"),
            ((), "Conductivity", "-1", "4"),
            ((), "Dissolved Oxygen", "-0.1", "4"),
            ((), "pH", "15", "4"),
            ((), "pH", "-0.1", "4"),
            ((), "pH", "14", "1"),
            ((), "Temperature", "60", "3"),
            ((), "Depth", "-250", "3"),
            (("--range", "pH=6:9"), "pH", "9.5", "3"),
            (("--range", "pH=6:9"), "pH", "7.8", "1"),
            (("--range", "PH=6:"), "pH", "5", "3"),
            (("--range", "PH=6:"), "pH", "13.5", "1"),
            (("--range", "dissolved oxygen=4:", "--range", "clam sensor 2=:1400"), "Dissolved Oxygen", "3", "3"),
            (("--range", "dissolved oxygen=4:", "--range", "clam sensor 2=:1400"), "Clam Sensor 2", "1450", "3"),
            (("--fail-range", "Temperature=-5:40"), "Temperature", "45", "4"),
            (("--fail-range", "turbidity=-1:"), "Turbidity", "-0.5", "1"),
        ]
        water = fixtures.WATER.split(",")
        by_options = {}
        for options, channel, value, flag in cases:
            by_options.setdefault(options, []).append((channel, value, flag))
        for options, lines in by_options.items():
            records = b""
            for t, (channel, value, _) in enumerate(lines):
                fields = list(water) + [str(t)] + [str(fixtures.moving(clam, t)) for clam in range(1, 17)]
                column = [c.split(" [")[0] for c in CHANNELS].index(channel)
                fields[column if column < 7 else column + 1] = value
                records += ("t," + ",".join(fields) + "\r\n").encode()
            rows = self.rows(self.ok("table", self.write("c.txt", records), "--qc", *options)[0])
            for row, (channel, value, flag) in zip(rows[1:], lines):
                column = rows[0].index(channel + " QC")
                self.assertEqual((row[column - 1], row[column]), (value, flag), (options, channel))

    def test_flat_sensor_is_suspect_from_the_start_of_its_run(self):
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure))
        rows = self.rows(self.ok("table", capture, "--qc")[0])
        by_time = {row[0]: row for row in rows[1:]}
        qc16 = HEADER.index("Clam Sensor 16 [counts]") * 2 - 1
        self.assertEqual(rows[0][qc16], "Clam Sensor 16 QC")
        # Flat from 2500 s, recognised ten minutes later at 3100 s, moving again at 3400 s.
        self.assertEqual(by_time[fixtures.at(2499)][qc16], "1")
        self.assertEqual({by_time[fixtures.at(t)][qc16] for t in range(2500, 3400)}, {"3"})
        self.assertEqual(by_time[fixtures.at(3400)][qc16], "1")

    def test_lines_without_values_are_counted_or_kept(self):
        data = (fixtures.capture(1) + b"\r\nno comma here\r\n" + b"x" * 500 + b"\r\n,,,\r\nt,3\r\n" +
                fixtures.capture(1)[:-3] + b",1\r\nhalf a li")
        capture = self.write("c.txt", data)
        out, err = self.ok("table", capture)
        rows = self.rows(out)
        self.assertEqual([row[1] for row in rows[1:]], ["1"])
        self.assertIn("of 7 lines: 3 lines without value fields, 1 line dropped as longer than 399 bytes, "
                      "2 lines with another number of value fields than the instrument's 24, their values left "
                      "out (the first: line 6), an unfinished last line of 9 bytes not decoded", err)
        out, _ = self.ok("table", capture, "--all-lines", "--qc", "--start", "2024-05-01 08:00:00Z")
        rows = self.rows(out)
        self.assertEqual([row[1] for row in rows[1:]], ["1", "2", "3", "4", "5", "6", "7"])
        self.assertEqual(rows[4][0], "2024-05-01T08:00:03Z")
        self.assertEqual(set(rows[4][2:]), {"", "9"})

    def test_line_numbers_across_lines_left_out_and_added_digits(self):
        lines = fixtures.capture(1200).split(b"\r\r\n")[:-1]
        kept = [k for k in range(len(lines)) if k % 97 != 5 and k not in (8, 98, 99)]
        body = b"\r\r\n".join(lines[k] if k in kept else b"noise" for k in range(len(lines))) + b"\r\r\n"
        out, _ = self.ok("table", "--threads", "1", self.write("c.txt", body))
        self.assertEqual([row[1] for row in self.rows(out)[1:]], [str(k + 1) for k in kept])

    def test_many_threads_give_the_rows_and_the_note_of_one(self):
        """Captures of a few pieces each, with every kind of line a piece may begin with or end in:
        dropped, other field counts, no values, no time of its own among timed lines, an overlong
        run longer than a piece, unfinished last lines."""
        rng = random.Random(5)
        lines = fixtures.capture(9000).split(b"\r\r\n")[:-1]
        odd = []
        for k, line in enumerate(lines):
            kind = rng.randrange(40)
            if kind == 0:
                odd.append(b"x" * rng.randrange(400, 3000))
            elif kind == 1:
                odd.append(b"1,2,3")
            elif kind == 2:
                odd.append(b"")
            elif kind == 3 or 4000 <= k < 5000:
                line = b"rec" + line[line.index(b","):]
            odd.append(line)
        body = b"\r\r\n".join(odd) + b"\r\r\n"
        first = self.write("a.txt", body + b"2024-05-01 08:00:00,1,2")
        second = self.write("b.txt", b"z" * (3 << 20) + b"\n" + body[:600000])
        third = self.write("c.txt", body[:300000] + b"q" * (2 << 20))
        for args in [(first,), (first, second, third), ("--all-lines", "--start", "2024-05-01 08:00:00Z",
                                                          "--period", "2", first, third)]:
            with self.subTest(args=args):
                one = self.run_tool("table", "--threads", "1", *args)
                self.assertEqual(one[0], 0, one[2])
                self.assertIn("lines with values but no date-time of its own", one[2])
                self.assertEqual(self.run_tool("table", "--threads", "3", *args), one)

    def test_times_from_start_and_period_and_offset(self):
        capture = self.write("c.txt", fixtures.capture(3, dated=False))
        rows = self.rows(self.ok("table", capture, "--start", "2024-05-01T08:00:00", "--period", "0.5",
                                 "--utc-offset", "-03:30")[0])
        self.assertEqual([row[0] for row in rows[1:]],
                         ["2024-05-01T08:00:00-03:30", "2024-05-01T08:00:00.500-03:30", "2024-05-01T08:00:01-03:30"])
        rows = self.rows(self.ok("table", capture)[0])
        self.assertEqual([row[0] for row in rows[1:]], ["", "", ""])

    def test_written_to_a_file_under_its_own_name_only(self):
        capture = self.write("c.txt", fixtures.capture(50))
        out, _ = self.ok("table", capture, "-o", "t.csv")
        self.assertEqual(out, b"")
        self.assertEqual(self.files(), ["c.txt", "t.csv"])
        self.assertEqual(self.read("t.csv"), self.ok("table", capture)[0])


class OutputKinds(ToolCase):
    """-o renames a complete file over a regular file or a new name only: through a link it replaces
    the file the link names, and a device or a pipe it writes directly."""

    def path(self, name):
        return os.path.join(self.dir, name)

    def device(self, name, like):
        """A device node of the test's own, the same device as `like`."""
        if os.geteuid() != 0:
            return "a device node is made by root only"
        os.mknod(self.path(name), stat.S_IFCHR | 0o666, os.stat(like).st_rdev)
        return None

    def link(self, name, target):
        if WINE:
            return "Windows replaces a link as it replaces a file, and Wine shows a Unix link as a file"
        os.symlink(target, self.path(name))
        return None

    def fifo(self, name):
        """A named pipe with a reader, which keeps what it reads in self.from_fifo."""
        os.mkfifo(self.path(name))

        def read():
            with open(self.path(name), "rb") as fifo:
                self.from_fifo = fifo.read()

        self.reader = threading.Thread(target=read, daemon=True)
        self.reader.start()
        return None

    def refusing_folder(self, name):
        """A folder that takes no new file: without write permission, and for root, which needs
        none, immutable (chattr +i, which refuses root too)."""
        os.mkdir(self.path(name))
        if os.geteuid() != 0:
            os.chmod(self.path(name), 0o555)
            self.addCleanup(os.chmod, self.path(name), 0o755)
            return None
        if subprocess.run(["chattr", "+i", self.path(name)], capture_output=True).returncode != 0:
            return "this file system has no immutable folders"
        self.addCleanup(subprocess.run, ["chattr", "-i", self.path(name)], check=True)
        return None

    def test_each_kind_of_output(self):
        capture = self.write("c.txt", fixtures.capture(50))
        table = self.ok("table", capture)[0]
        self.write("old.csv", b"old")
        self.write("target.csv", b"old")
        os.mkdir(self.path("sub"))
        kind = lambda name: stat.S_IFMT(os.lstat(self.path(name)).st_mode)  # noqa: E731
        null = os.stat("/dev/null").st_rdev
        # The output, what is made for it first (a reason when it cannot be), the exit status and
        # what is true then.
        cases = [
            ("old.csv", lambda: None, 0, lambda: self.read("old.csv") == table),
            ("null", lambda: self.device("null", "/dev/null"), 0,
             lambda: kind("null") == stat.S_IFCHR and os.stat(self.path("null")).st_rdev == null),
            ("full", lambda: self.device("full", "/dev/full"), 1, lambda: kind("full") == stat.S_IFCHR),
            ("fifo", lambda: self.fifo("fifo"), 0,
             lambda: kind("fifo") == stat.S_IFIFO and not self.reader.join(TIMEOUT) and self.from_fifo == table),
            ("link", lambda: self.link("link", "target.csv"), 0,
             lambda: kind("link") == stat.S_IFLNK and self.read("target.csv") == table),
            ("dangling", lambda: self.link("dangling", os.path.join("sub", "new.csv")), 0,
             lambda: kind("dangling") == stat.S_IFLNK and self.read(os.path.join("sub", "new.csv")) == table),
            (os.path.join("ro", "out.csv"), lambda: self.refusing_folder("ro"), 1,
             lambda: os.listdir(self.path("ro")) == []),
        ]
        for output, make, status, then in cases:
            with self.subTest(output=output):
                reason = make()
                if reason:
                    self.skipTest(reason)
                got, _, err = self.run_tool("table", capture, "-o", output)
                self.assertEqual(got, status, err)
                if status:
                    # The name given, then the system's reason.
                    self.assertRegex(err, "^clamtool: %s: [A-Z][a-z]" % output)
                self.assertTrue(then())
                self.assertEqual(self.temporaries(), [])


class Interrupted(ToolCase):
    """Ctrl-C or SIGTERM while -o is written: the temporary file goes, the output is as it was, and
    the program ends by the signal."""

    def test_a_stop_leaves_no_temporary_file(self):
        records = fixtures.capture(3600)
        for number, before in ((signal.SIGINT, None), (signal.SIGTERM, b"old")):
            with self.subTest(signal=number.name):
                if WINE and number == signal.SIGTERM:
                    self.skipTest("Windows has no SIGTERM: under Wine it ends a program at once, as TerminateProcess "
                                  "does, which no program can answer")
                if before:
                    self.write("out.csv", before)
                # From a pipe, so that the table is surely being written when the signal comes.
                tool = self.start_tool("table", "-", "-o", "out.csv")
                for _ in range(100):
                    tool.stdin.write(records)
                    tool.stdin.flush()
                    if any(os.path.getsize(name) for name in self.temporaries()):
                        break
                tool.send_signal(number)
                status = tool.wait(TIMEOUT)
                # Under Wine the Windows status of Ctrl-C (0xC000013A), of which Unix keeps the low byte.
                self.assertEqual(status, 0x3A if WINE else -number)
                self.assertEqual(self.temporaries(), [])
                if before:
                    self.assertEqual(self.read("out.csv"), before)
                else:
                    self.assertNotIn("out.csv", self.files())


class Pandas(ToolCase):
    def test_pandas_reads_the_table_with_no_option(self):
        import pandas
        capture = self.write("c.txt", fixtures.capture(100) + b"t,abc" + b",1" * 7 + b",x" * 16 + b"\r\n")
        self.ok("table", capture, "-o", "t.csv", "--qc")
        path = os.path.join(self.dir, "t.csv")
        frame = pandas.read_csv(path)
        self.assertEqual(list(frame.columns[:3]), ["time", "line", "Temperature [°C/°F]"])
        self.assertEqual(len(frame), 101)
        self.assertEqual(frame["Clam Sensor 3 [counts]"].dtype.kind, "f")
        self.assertAlmostEqual(frame["Temperature [°C/°F]"][0], 12.5)
        self.assertTrue(pandas.isna(frame["Temperature [°C/°F]"][100]))
        dated = pandas.read_csv(path, parse_dates=["time"])
        self.assertEqual(dated["time"].dtype.kind, "M")
        self.assertEqual(str(dated["time"][99]), "2024-05-01 08:01:39")


    def test_pandas_reads_intervals_and_behaviour(self):
        import pandas
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure))
        self.ok("table", capture, "-o", "i.csv", "--every", "15m", "--stats", "mean,count")
        frame = pandas.read_csv(os.path.join(self.dir, "i.csv"), parse_dates=["time"])
        self.assertEqual(frame["time"].dtype.kind, "M")
        self.assertEqual([str(t) for t in frame["time"]], ["2024-05-01 08:%02d:00" % m for m in (0, 15, 30, 45)])
        self.assertEqual(list(frame["records"]), [900, 900, 900, 891])
        self.assertEqual(frame["Temperature [°C/°F] mean"].dtype.kind, "f")
        self.assertEqual(frame["Clam Sensor 1 [counts] count"].dtype.kind, "i")
        self.assertAlmostEqual(frame["Temperature [°C/°F] mean"][3], 12.5)
        # Clams 1 to 10 closed from 2000 s to 2400 s, in the third quarter of an hour.
        self.assertAlmostEqual(frame["clam 1 closed [%]"][2], 400 / 9, places=2)
        self.assertEqual(frame["clam 11 closed [%]"].sum(), 0)

        self.ok("table", capture, "-o", "b.csv", "--behaviour")
        frame = pandas.read_csv(os.path.join(self.dir, "b.csv"))
        self.assertEqual(len(frame), 3591)
        self.assertEqual(frame["clam 1 opening [%]"].dtype.kind, "f")
        # Learning at first: no opening and no state yet.
        self.assertTrue(frame["clam 1 opening [%]"][:600].isna().all())
        self.assertTrue(frame["clam 1 state"][:600].isna().all())
        self.assertEqual(set(frame["clam 16 state"].dropna()), {"open", "unhealthy"})
        self.assertEqual(frame.groupby("clam 1 state").size()["closed"], 400)


class Intervals(ToolCase):
    """table --every: a capture with known values, a closure and a gap, checked interval by interval."""
    GAP = range(3660, 3780)  # no records from 09:01:00 to 09:02:59
    CLOSED = range(1810, 2705)  # clam 1 closed from 08:30:10 to 08:45:04

    def temperature(self, t):
        return (t % 97) / 4

    def capture(self):
        lines = []
        water = fixtures.WATER.split(",")
        for t in range(7200):
            if t in self.GAP:
                continue
            fields = list(water)
            fields[0] = "%g" % self.temperature(t)
            # Conductivity is no number in every tenth record.
            fields[1] = "ERR" if t % 10 == 0 else "%d" % (t % 50)
            gapes = [fixtures.CLOSED if clam == 1 and t in self.CLOSED else fixtures.moving(clam, t)
                     for clam in range(1, 17)]
            leading = (fixtures.START + datetime.timedelta(seconds=t)).strftime("%Y-%m-%d %H:%M:%S")
            lines.append(",".join([leading] + fields + [str(t)] + [str(g) for g in gapes]).encode() + b"\r\r\n")
        return self.write("c.txt", b"".join(lines))

    def expected(self, size):
        """{interval start: (records, temperatures, conductivities, clam 1 closed)}"""
        intervals = {}
        for t in range(7200):
            if t in self.GAP:
                continue
            start = (8 * 3600 + t) // size * size
            records, temperatures, conductivities, closed = intervals.get(start, (0, [], [], 0))
            if t % 10:
                conductivities.append(t % 50)
            intervals[start] = (records + 1, temperatures + [self.temperature(t)], conductivities,
                                closed + (t in self.CLOSED))
        midnight = fixtures.START.replace(hour=0)
        return {(midnight + datetime.timedelta(seconds=start)).strftime("%Y-%m-%dT%H:%M:%S"): figures
                for start, figures in intervals.items()}

    def assertPercent(self, text, share, what):
        self.assertRegex(text, r"^-?\d+(\.\d\d?)?$", what)
        self.assertLessEqual(abs(float(text) - 100 * share), 0.005 + 1e-9, what)

    def test_known_intervals(self):
        capture = self.capture()
        single = numpy_float32()
        for every, size in (("1m", 60), ("15m", 900), ("1h", 3600), ("1d", 86400)):
            out, err = self.ok("table", capture, "--every", every, "--ref", "100:1500")
            self.assertEqual(err, "")
            self.assertTrue(out.endswith(b"\r\n") and b"\n" not in out.replace(b"\r\n", b""))
            rows = self.rows(out)
            header = rows[0]
            self.assertEqual(header[:5], ["time", "records", "Temperature [°C/°F] mean", "Temperature [°C/°F] min",
                                          "Temperature [°C/°F] max"])
            self.assertEqual(len(header), 2 + 23 * 3 + 32)
            self.assertEqual(header[-2:], ["clam 16 open [%]", "clam 16 closed [%]"])
            expected = self.expected(size)
            # In time order, and no row for an interval without records.
            self.assertEqual([row[0] for row in rows[1:]], sorted(expected), every)
            for row in rows[1:]:
                cells = dict(zip(header, row))
                records, temperatures, conductivities, closed = expected[row[0]]
                what = (every, row[0])
                self.assertEqual(int(cells["records"]), records, what)
                self.assertEqual(single(float(cells["Temperature [°C/°F] mean"])),
                                 single(sum(temperatures) / len(temperatures)), what)
                self.assertEqual(float(cells["Temperature [°C/°F] min"]), min(temperatures), what)
                self.assertEqual(float(cells["Temperature [°C/°F] max"]), max(temperatures), what)
                self.assertEqual(single(float(cells["Conductivity [mS/cm] mean"])),
                                 single(sum(conductivities) / len(conductivities)), what)
                self.assertEqual(cells["pH mean"], "7.8", what)
                self.assertPercent(cells["clam 1 closed [%]"], closed / records, what)
                self.assertPercent(cells["clam 1 open [%]"], 1 - closed / records, what)
                self.assertEqual((cells["clam 2 open [%]"], cells["clam 2 closed [%]"]), ("100", "0"), what)
        # The gap leaves out two minutes; the closure's first and last minutes are shared.
        rows = {row[0]: row for row in self.rows(self.ok("table", capture, "--every", "1m", "--ref", "100:1500")[0])}
        self.assertNotIn(fixtures.at(3660), rows)
        self.assertNotIn(fixtures.at(3720), rows)
        self.assertEqual(rows[fixtures.at(1800)][-32:-30], ["16.67", "83.33"])
        self.assertEqual(rows[fixtures.at(2700)][-32:-30], ["91.67", "8.33"])

    def test_stats_choose_the_figures_in_their_order(self):
        capture = self.capture()
        rows = self.rows(self.ok("table", capture, "--every", "1h", "--stats", "count,max", "--ref", "100:1500")[0])
        self.assertEqual(rows[0][2:6], ["Temperature [°C/°F] count", "Temperature [°C/°F] max",
                                        "Conductivity [mS/cm] count", "Conductivity [mS/cm] max"])
        self.assertEqual(len(rows[0]), 2 + 23 * 2 + 32)
        self.assertEqual(rows[1][:6], [fixtures.at(0), "3600", "3600", "24", "3240", "49"])
        # The second hour lost two minutes to the gap.
        self.assertEqual(rows[2][:4], [fixtures.at(3600), "3480", "3480", "24"])

    def test_interval_edges_zones_and_records_without_a_time(self):
        values = "," + fixtures.WATER + ",1" + ",1500" * 16 + "\r\n"
        times = ["1969-12-31 23:59:30", "2024-05-01 08:14:59.999", "2024-05-01 08:15:00", "2024-05-01 08:29:59",
                 "2024-05-01T23:59:59.5+02:00", "2024-05-02 00:00:00+02:00", "rec", "2024-05-02 00:00:00Z",
                 "2024-05-02T00:00:00Z"]
        capture = self.write("c.txt", "".join(time + values for time in times).encode())
        cases = {
            "15m": [("1969-12-31T23:45:00", "1"), ("2024-05-01T08:00:00", "1"), ("2024-05-01T08:15:00", "2"),
                    ("2024-05-01T23:45:00+02:00", "1"), ("2024-05-02T00:00:00+02:00", "1"),
                    ("2024-05-02T00:00:00Z", "2")],
            "1d": [("1969-12-31T00:00:00", "1"), ("2024-05-01T00:00:00", "3"), ("2024-05-01T00:00:00+02:00", "1"),
                   ("2024-05-02T00:00:00+02:00", "1"), ("2024-05-02T00:00:00Z", "2")],
        }
        for every, expected in cases.items():
            out, err = self.ok("table", capture, "--every", every)
            self.assertEqual([tuple(row[:2]) for row in self.rows(out)[1:]], expected, every)
            self.assertIn("clamtool: c.txt: 1 record without a time left out of the intervals", err)
        # Without any time every record is left out: the header alone.
        out, err = self.ok("table", self.write("u.txt", fixtures.capture(5, dated=False)), "--every", "1m")
        self.assertEqual(len(self.rows(out)), 1)
        self.assertIn("u.txt: 5 records without a time left out", err)
        # Times from --start and --period do count.
        out, err = self.ok("table", "u.txt", "--every", "1m", "--start", "2024-05-01 08:00:30", "--period", "10")
        self.assertEqual([tuple(row[:2]) for row in self.rows(out)[1:]],
                         [("2024-05-01T08:00:00", "3"), ("2024-05-01T08:01:00", "2")])
        self.assertEqual(err, "")


    def test_captures_read_as_one_share_their_intervals(self):
        self.write("a.txt", fixtures.capture(90))
        self.write("b.txt", fixtures.capture(60, start=fixtures.START + datetime.timedelta(seconds=100)))
        rows = self.rows(self.ok("table", "b.txt", "a.txt", "--every", "1m", "--stats", "count")[0])
        # No "file" column: an interval may hold records of both.
        self.assertEqual(rows[0][:3], ["time", "records", "Temperature [°C/°F] count"])
        self.assertEqual([row[:3] for row in rows[1:]],
                         [[fixtures.at(0), "60", "60"], [fixtures.at(60), "50", "50"], [fixtures.at(120), "40", "40"]])


class BehaviourColumns(ToolCase):
    """table --behaviour: each animal's opening and state beside the values, as events finds them."""

    def behaviour(self, rows, clam):
        """(opening, state) of every row."""
        column = rows[0].index("clam %d opening [%%]" % clam)
        self.assertEqual(rows[0][column + 1], "clam %d state" % clam)
        return [(row[column], row[column + 1]) for row in rows[1:]]

    def test_opening_and_state_of_known_gapes(self):
        def gape(clam, t):
            if clam == 1:
                return fixtures.CLOSED if 100 <= t < 200 else 1500 - t % 7
            if clam == 2 and 300 <= t < 310:
                return "ERR"
            if clam == 3 and t == 400:
                return 2600
            return fixtures.moving(clam, t)

        capture = self.write("c.txt", fixtures.capture(500, gape))
        plain = self.rows(self.ok("table", capture)[0])
        rows = self.rows(self.ok("table", capture, "--behaviour", "--ref", "100:1500")[0])
        self.assertEqual(len(rows[0]), 25 + 32)
        # The values are the table's.
        self.assertEqual([row[:25] for row in rows], plain)
        clam1 = self.behaviour(rows, 1)
        # (gape - closed) / (open - closed), rounded to 0.01 %.
        self.assertEqual(clam1[1], ("99.93", "open"))
        self.assertEqual(clam1[6], ("99.57", "open"))
        self.assertEqual(set(clam1[100:200]), {("0", "closed")})
        self.assertEqual(clam1[203], ("100", "open"))
        clam2 = self.behaviour(rows, 2)
        # No gape: no opening; "no data" once it has lasted three record periods.
        self.assertEqual([state for _, state in clam2[299:305]], ["open", "open", "open", "open", "no data", "no data"])
        self.assertEqual({opening for opening, _ in clam2[300:310]}, {""})
        self.assertEqual(clam2[310][1], "open")
        clam3 = self.behaviour(rows, 3)
        self.assertEqual(clam3[400], ("", "unhealthy"))
        # Learning, without fixed references: nothing is judged for ten minutes.
        learning = self.behaviour(self.rows(self.ok("table", capture, "--behaviour")[0]), 1)
        self.assertEqual(set(learning), {("", "")})

    def test_states_agree_with_the_events_and_the_flags(self):
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure))
        rows = self.rows(self.ok("table", capture, "--behaviour")[0])
        line = {int(row[1]): index for index, row in enumerate(rows[1:])}
        events = self.rows(self.ok("events", capture)[0])
        checked = set()
        began = {}
        for event in (dict(zip(events[0], row)) for row in events[1:]):
            if not event["clam"]:
                continue
            key = (event["event"], int(event["clam"]))
            # A closure from its first record, a condition from when it was recognised; to the
            # record that ended it.
            if event["phase"] == "begin":
                began[key] = line[int(event["start_line" if event["event"] == "closure" else "line"])]
                continue
            states = self.behaviour(rows, key[1])
            during = {state for _, state in states[began.pop(key):line[int(event["end_line"])]]}
            self.assertEqual(during, {"closed" if event["event"] == "closure" else "unhealthy"}, event)
            checked.add(event["event"])
        self.assertEqual(checked, {"closure", "flat sensor", "out of range"})
        # With the flags the rows wait, and still carry their own record's behaviour.
        flagged = self.rows(self.ok("table", capture, "--qc")[0])
        both = self.rows(self.ok("table", capture, "--qc", "--behaviour")[0])
        self.assertEqual([row[:48] for row in both], flagged)
        self.assertEqual([row[48:] for row in both], [row[25:] for row in rows])

    def test_lines_without_values_have_no_behaviour(self):
        capture = self.write("c.txt", fixtures.capture(2) + b"no values\r\n" + fixtures.capture(1))
        rows = self.rows(self.ok("table", capture, "--behaviour", "--all-lines", "--ref", "100:1500")[0])
        self.assertEqual([row[1] for row in rows[1:]], ["1", "2", "3", "4"])
        self.assertEqual(set(rows[3][25:]), {""})
        self.assertEqual(rows[4][26], "open")


class Events(ToolCase):
    def events(self, *args):
        out, _ = self.ok("events", *args)
        rows = self.rows(out)
        header = rows[0]
        return [dict(zip(header, row)) for row in rows[1:]]

    def test_known_events_at_their_times(self):
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure))
        events = self.events(capture)
        found = [(e["event"], e["phase"], e["clam"], e["time"]) for e in events]
        # A closure is known to be one once it has lasted a minute.
        expected = ([("closure", "begin", str(c), fixtures.at(2060)) for c in range(1, 11)] +
                    [("group alarm", "begin", "", fixtures.at(2300))] +
                    [("closure", "end", str(c), fixtures.at(2400)) for c in range(1, 11)] +
                    [("group alarm", "end", "", fixtures.at(2460)),
                     ("out of range", "begin", "15", fixtures.at(2700)),
                     ("out of range", "end", "15", fixtures.at(2760)),
                     ("flat sensor", "begin", "16", fixtures.at(3100)),
                     ("flat sensor", "end", "16", fixtures.at(3400)),
                     ("data gap", "end", "", fixtures.at(3510))])
        self.assertEqual(found, expected)
        alarm = events[10]
        self.assertEqual((alarm["start"], alarm["closed"], alarm["healthy"], alarm["needed"], alarm["animals"]),
                         (fixtures.at(2000), "10", "16", "8", "1 2 3 4 5 6 7 8 9 10"))
        cleared = events[21]
        self.assertEqual((cleared["end"], cleared["duration_s"]), (fixtures.at(2400), "400"))
        self.assertEqual(events[11]["duration_s"], "400")
        gap = events[-1]
        self.assertEqual((gap["start"], gap["end"], gap["duration_s"]), (fixtures.at(3500), fixtures.at(3510), "10"))
        self.assertEqual(gap["line"], str(3510 - 9 + 1))

    def test_options_move_the_alarm(self):
        capture = self.write("c.txt", fixtures.capture(3000, fixtures.group_closure))
        alarms = [e for e in self.events(capture, "--group-time", "2m", "--group-count", "11") if e["event"] == "group alarm"]
        self.assertEqual(alarms, [])
        alarms = [e for e in self.events(capture, "--group-time", "2m") if e["event"] == "group alarm"]
        self.assertEqual(alarms[0]["time"], fixtures.at(2120))
        closures = [e for e in self.events(capture, "--ref", "80:1500", "--learn", "0", "--min-closure", "0")
                    if e["event"] == "closure"]
        self.assertEqual(closures[0]["time"], fixtures.at(2000))

    def test_json_lines(self):
        import json
        capture = self.write("c.txt", fixtures.capture(2500, fixtures.group_closure))
        out, _ = self.ok("events", capture, "--json")
        events = [json.loads(line) for line in out.decode().splitlines()]
        alarm = [e for e in events if e["event"] == "group alarm"][0]
        self.assertEqual(alarm["time"], fixtures.at(2300))
        self.assertEqual(alarm["animals"], list(range(1, 11)))
        self.assertEqual(events[-1]["phase"], "end")

    def test_csv_and_json_carry_the_same_fields_under_the_same_names(self):
        import json

        def flat_to_the_end(clam, t):
            gape = fixtures.group_closure(clam, t)
            return 1200 if clam == 16 and t >= 2500 and gape is not None else gape

        # Clam 16's flat sensor, judged afresh after the gap, still stands at the end: an "ongoing" row.
        capture = self.write("c.txt", fixtures.capture(4200, flat_to_the_end))
        table, _ = self.ok("events", capture)
        lines, _ = self.ok("events", capture, "--json")
        # RFC 4180 rows, JSON lines.
        self.assertEqual(table.count(b"\n"), table.count(b"\r\n"))
        self.assertNotIn(b"\r", lines)
        rows = self.rows(table)
        names = [name for name, _ in EVENT_FIELDS]
        self.assertEqual(rows[0], names)
        objects = [json.loads(line, object_pairs_hook=list) for line in lines.decode().splitlines()]
        self.assertEqual(len(objects), len(rows) - 1)
        self.assertEqual({row[3] for row in rows[1:]}, {"begin", "end", "ongoing"})
        for row, members in zip(rows[1:], objects):
            self.assertEqual([name for name, _ in members], names)
            for text, (name, value), (_, kind) in zip(row, members, EVENT_FIELDS):
                if value is None:
                    self.assertEqual(text, "", (name, row))
                elif kind is list:
                    self.assertEqual(text, " ".join(str(clam) for clam in value), name)
                elif kind is str:
                    self.assertEqual(text, value, name)
                else:
                    self.assertNotIsInstance(value, (str, bool), name)
                    self.assertEqual(float(text), value, name)

    def test_summary(self):
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure) + b"junk\r\n")
        text = self.ok("summary", capture)[0].decode()
        self.assertIn("Time span: %s to %s" % (fixtures.at(0), fixtures.at(3599)), text)
        self.assertIn("Lines: 3592; with values 3591, without value fields 1", text)
        self.assertIn("Completeness: 100.0 %", text)
        self.assertIn("Gaps longer than 3 record periods: 1, 10 s in all", text)
        self.assertIn("Group alarms: 1, 400 s in all", text)
        clams = {line.split()[0]: line for line in text.splitlines() if line[:2].strip().isdigit()}
        self.assertRegex(clams["1"], r"^1\s+\d+\.\d\s+1\s+400 s\s+0 \(0\.0/h\)\s+ok$")
        self.assertIn("flat sensor 900 s", clams["16"])
        self.assertIn("out of range 60 s", clams["15"])

    def test_summary_lines_end_as_text_does_on_the_platform(self):
        capture = self.write("c.txt", fixtures.capture(100))
        for args in ([capture], [capture, "-o", "s.txt"]):
            out = self.ok("summary", *args)[0] or self.read("s.txt")
            self.assertEqual(out.count(b"\n"), out.count(b"\r\n" if WINDOWS else b"\n"), args)
            self.assertNotIn(b"\r\r", out, args)

    def test_summary_json_gives_the_figures_of_the_text(self):
        import json
        capture = self.write("c.txt", fixtures.capture(3600, fixtures.group_closure) + b"junk\r\n")
        text = self.ok("summary", capture)[0].decode()
        out, _ = self.ok("summary", capture, "--json")
        self.assertTrue(out.endswith(b"}\n") and out.count(b"\n") == 1)
        summary = json.loads(out)
        self.assertEqual((summary["first_time"], summary["last_time"], summary["span_s"], summary["record_period_s"]),
                         (fixtures.at(0), fixtures.at(3599), 3599, 1))
        self.assertEqual((summary["lines"]["read"], summary["lines"]["with_values"],
                          summary["lines"]["without_value_fields"], summary["lines"]["first_without_time_line"]),
                         (3592, 3591, 1, None))
        self.assertIn("Completeness: %.1f %%" % summary["completeness_pct"], text)
        self.assertEqual(summary["gaps"], {"longer_than_periods": 3, "count": 1, "total_s": 10, "longest_s": 10,
                                           "longest_start": fixtures.at(3500), "longest_start_line": 3501})
        self.assertEqual(summary["group_alarms"], {"count": 1, "total_s": 400})

        rows = [line for line in text.splitlines() if line[:2].strip().isdigit()]
        self.assertEqual([clam["clam"] for clam in summary["clams"]], list(range(1, 17)))
        for clam, row in zip(summary["clams"], rows):
            _, share, closures, closed, _, micro, per_hour, verdict = row.split(None, 7)
            self.assertEqual(("%.1f" % clam["open_pct"], clam["closures"], "%g" % clam["closed_s"],
                              clam["micro_closures"], "(%.1f/h)" % clam["micro_closures_per_h"], clam["health_ok"]),
                             (share, int(closures), closed, int(micro), per_hour, verdict == "ok"), row)
        self.assertEqual((summary["clams"][15]["flat_sensor_s"], summary["clams"][15]["stuck_open_s"]), (900, None))
        self.assertEqual(summary["clams"][14]["out_of_range_s"], 60)

        titles = [column.split(" [")[0] for column in CHANNELS]
        self.assertEqual([channel["channel"] for channel in summary["channels"]], titles)
        for channel, title in zip(summary["channels"], titles):
            row = [line for line in text.splitlines() if line.startswith(title + " ")][0]
            figures = [float(figure) for figure in row[32:].split()]
            self.assertEqual(figures[:3], [channel["values"], channel["missing"], channel["not_numbers"]], title)
            self.assertEqual((figures[3], figures[5]), (channel["min"], channel["max"]), title)
            self.assertAlmostEqual(figures[4], channel["mean"], places=3)

        # What an empty capture cannot tell is null.
        empty = json.loads(self.ok("summary", self.write("empty.txt", b""), "--json")[0])
        self.assertEqual((empty["first_time"], empty["span_s"], empty["record_period_s"], empty["completeness_pct"],
                          empty["channels"][0]["min"], empty["clams"][0]["open_pct"]), (None,) * 6)

    def test_noise_before_the_first_record_is_one_unreadable_line(self):
        for noise in (b"\x05~#\x7fgarbage on the line 30 bytes", b"\xef\xbb\xbf"):
            capture = self.write("c.txt", noise + fixtures.capture(3600, fixtures.group_closure))
            out, err = self.ok("summary", capture)
            text = out.decode()
            self.assertIn("Time span: %s to %s (3598 s)" % (fixtures.at(1), fixtures.at(3599)), text)
            self.assertIn("1 line with values but no date-time of its own among lines with one (the first: line 1)",
                          text)
            events = self.events(capture)
            flat = [e for e in events if e["event"] == "flat sensor"]
            self.assertEqual([(e["phase"], e["start"]) for e in flat], [("begin", fixtures.at(2500)), ("end", fixtures.at(2500))])
            self.assertEqual(flat[1]["duration_s"], "900")


class WatchInput(ToolCase):
    """clamtool watch - follows standard input as it comes, and where it ends ends as events does."""

    def test_a_piped_capture_is_followed_live_to_its_end(self):
        # Ends while ten animals are closed and the group alarm stands: events gives "ongoing" rows.
        capture = self.write("c.txt", fixtures.capture(2350, fixtures.group_closure))
        batch = self.ok("events", capture)[0]
        self.assertIn(b",group alarm,ongoing,", batch)
        printed = bytearray()
        alarm = threading.Event()

        def keep(stream):
            for line in stream:
                printed.extend(line)
                if b",group alarm,begin," in line:
                    alarm.set()

        # No silence is long enough for "no data", however slow the machine.
        def feed(stream):
            first = fixtures.capture(2310, fixtures.group_closure)
            stream.write(first)
            stream.flush()
            if alarm.wait(TIMEOUT):
                stream.write(self.read(capture)[len(first):])
            stream.close()

        watch = self.start_tool("watch", "-", "--stale", "1h")
        threads = [threading.Thread(target=keep, args=(watch.stdout,), daemon=True),
                   threading.Thread(target=feed, args=(watch.stdin,), daemon=True)]
        for thread in threads:
            thread.start()
        # Printed as it comes, before the input ends.
        self.assertTrue(alarm.wait(TIMEOUT), bytes(printed))
        status = watch.wait(TIMEOUT)
        for thread in threads:
            thread.join(TIMEOUT)
        err = watch.stderr.read().decode()
        self.assertEqual(status, 0, err)
        self.assertEqual(bytes(printed), batch)
        self.assertIn("-: standard input ended", err)
        # Standard input keeps no state beside it.
        self.assertEqual(self.files(), ["c.txt"])


    def test_input_that_ends_at_once_ends_the_watch(self):
        # However the end and the last bytes come together, the watch sees it and ends.
        capture = self.write("c.txt", fixtures.capture(2350, fixtures.group_closure))
        batch = self.ok("events", capture)[0]
        for attempt in range(5):
            watch = self.start_tool("watch", "-", "--stale", "1h")
            out, err = watch.communicate(self.read(capture), timeout=TIMEOUT)
            self.assertEqual(watch.returncode, 0, err)
            self.assertEqual(out, batch)


class Simulated(ToolCase):
    """A capture from the simulator, its clams on their own rhythms, with a scheduled group closure,
    a flat sensor and a dead animal: events finds exactly those, at the times the simulator logs."""

    def test_scheduled_behaviour_is_found(self):
        if not CLAMSIM:
            self.skipTest("the simulator is part of the native build only")
        self.simulator("--write", "sim.txt", "--count", "9000", "--seed", "3", "--start", "2026-03-01 08:00:00",
                       "--no-stress", "--group-closure", "at=40m,for=10m,animals=12", "--flat-sensor",
                       "sensor=3,at=30m", "--dead-animal", "sensor=7,at=20m")
        out, _ = self.ok("events", "sim.txt")
        rows = self.rows(out)
        events = [dict(zip(rows[0], row)) for row in rows[1:]]
        others = [(e["event"], e["phase"], e["clam"], e["time"], e["start"]) for e in events if e["event"] != "closure"]
        self.assertEqual(others, [
            # The dead animal eases open within some 30 records and then moves no more than a count.
            ("flat sensor", "begin", "7", "2026-03-01T08:30:33", "2026-03-01T08:20:33"),
            # The flat sensor repeats the value it showed last, the record before 08:30:00.
            ("flat sensor", "begin", "3", "2026-03-01T08:39:59", "2026-03-01T08:29:59"),
            ("group alarm", "begin", "", "2026-03-01T08:45:00", "2026-03-01T08:40:00"),
            ("group alarm", "end", "", "2026-03-01T08:51:00", "2026-03-01T08:40:00"),
            ("stuck open", "begin", "7", "2026-03-01T10:20:33", "2026-03-01T08:20:33"),
            ("flat sensor", "ongoing", "3", "2026-03-01T10:29:59", "2026-03-01T08:29:59"),
            ("flat sensor", "ongoing", "7", "2026-03-01T10:29:59", "2026-03-01T08:20:33"),
            ("stuck open", "ongoing", "7", "2026-03-01T10:29:59", "2026-03-01T08:20:33"),
        ])
        alarm = [e for e in events if e["event"] == "group alarm"][0]
        self.assertEqual(alarm["animals"], "1 2 4 5 6 8 9 10 12 13 14 16")
        self.assertEqual((alarm["healthy"], alarm["needed"]), ("14", "7"))
        group = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16}
        for clam in group:
            began = [e for e in events if e["event"] == "closure" and e["clam"] == str(clam)
                     and e["start"] == "2026-03-01T08:40:00"]
            self.assertEqual(len(began), 2, clam)
            self.assertEqual(began[1]["end"], "2026-03-01T08:50:00", clam)


    def test_flat_sensor_flagged_from_the_start_of_its_run(self):
        if not CLAMSIM:
            self.skipTest("the simulator is part of the native build only")
        self.simulator("--write", "sim.txt", "--count", "2400", "--seed", "3", "--start", "2026-03-01 08:00:00",
                       "--no-stress", "--flat-sensor", "sensor=3,at=20m")
        rows = self.rows(self.ok("events", "sim.txt")[0])
        flat = [dict(zip(rows[0], row)) for row in rows[1:] if row[2:5] == ["flat sensor", "begin", "3"]]
        self.assertEqual(len(flat), 1)
        start, recognised = int(flat[0]["start_line"]), int(flat[0]["line"])
        # The sensor repeats the gape of the record before 08:20:00 (line 1201).
        self.assertEqual((start, recognised), (1200, 1800))
        rows = self.rows(self.ok("table", "sim.txt", "--qc")[0])
        qc3 = rows[0].index("Clam Sensor 3 QC")
        suspect = [int(row[1]) for row in rows[1:] if row[qc3] == "3"]
        self.assertEqual(suspect, list(range(start, 2401)))


class DailyBulletin(ToolCase):
    """report --daily: a picture per day and the index of the days, from one pass over the capture."""

    class Index(html.parser.HTMLParser):
        """The index's body rows: each cell's text, and the link of the day's heading."""

        def __init__(self):
            super().__init__()
            self.rows, self.title, self.cell, self.inside = [], "", None, None

        def handle_starttag(self, tag, attrs):
            if tag == "tr":
                self.rows.append({"cells": [], "link": None})
            elif tag in ("td", "th"):
                self.cell = ""
            elif tag == "a":
                self.rows[-1]["link"] = dict(attrs)["href"]
            self.inside = tag

        def handle_endtag(self, tag):
            self.inside = None
            if tag in ("td", "th"):
                self.rows[-1]["cells"].append(self.cell)
                self.cell = None

        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data
            elif self.inside == "title":
                self.title += data

    def index(self, folder):
        page = self.read(os.path.join(folder, "index.html")).decode("utf-8")
        parser = self.Index()
        parser.feed(page)
        header, *days = parser.rows
        return page, parser.title, [dict(zip(header["cells"], row["cells"]), link=row["link"]) for row in days]

    def test_three_days_counted_as_the_events_give_them(self):
        if not CLAMSIM:
            self.skipTest("the simulator is part of the native build only")
        # 20:00 on the first day to 04:00 on the third, a record every 10 s; the group closes at
        # 16:00 on the second day, clam 3's sensor is flat across the second midnight, and the
        # records from 10:00 to 11:00 that day are cut out.
        self.simulator("--write", "sim.txt", "--count", "11520", "--step", "10000", "--seed", "5", "--start",
                       "2026-03-01 20:00:00", "--no-stress", "--group-closure", "at=20h,for=60,animals=12",
                       "--flat-sensor", "sensor=3,at=26h,for=3h")
        lines = [line for line in self.read("sim.txt").split(b"\n") if not line.startswith(b"2026-03-02 10:")]
        capture = self.write("sim.txt", b"\n".join(lines))
        out, err = self.ok("report", capture, "--daily", "bulletin")
        self.assertEqual((out, err), (b"", ""))
        days = ["2026-03-03", "2026-03-02", "2026-03-01"]
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "bulletin"))),
                         sorted(["index.html"] + [day + ".svg" for day in days]))
        self.assertEqual(self.temporaries(), [])

        rows = self.rows(self.ok("events", capture)[0])
        events = [dict(zip(rows[0], row)) for row in rows[1:]]
        health = {"flat sensor", "stuck open", "out of range", "no data"}

        def count(day, test):
            return str(sum(1 for e in events if e["time"].startswith(day) and test(e)))

        _, _, listed = self.index("bulletin")
        self.assertEqual([row["Day"] for row in listed], days)
        for row, day in zip(listed, days):
            self.assertEqual(row["link"], day + ".svg")
            self.assertEqual(row["Records"], str(sum(1 for line in lines if line.startswith(day.encode()))), day)
            self.assertEqual(row["Closures"], count(day, lambda e: e["event"] == "closure" and e["phase"] == "begin"))
            self.assertEqual(row["Group alarms"],
                             count(day, lambda e: e["event"] == "group alarm" and e["phase"] == "begin"))
            self.assertEqual(row["Health changes"],
                             count(day, lambda e: e["event"] in health and e["phase"] != "ongoing"))
            picture = ElementTree.fromstring(self.read(os.path.join("bulletin", day + ".svg")))
            title = "".join(next(picture.iter("{http://www.w3.org/2000/svg}text")).itertext())
            self.assertTrue(title.startswith(day), title)
        self.assertEqual([row["Group alarms"] for row in listed], ["0", "1", "0"])
        # The flat sensor is raised late on the second day and cleared on the third.
        self.assertEqual([row["Health changes"] for row in listed], ["1", "1", "0"])
        # The first day counts from its first record, the last up to its last; the hour cut out
        # is missing from the second.
        self.assertEqual([(row["Expected"], row["Completeness"]) for row in listed],
                         [("1440", "100.0 %"), ("8640", "95.8 %"), ("1440", "100.0 %")])

    def test_names_escaped_days_without_records_listed(self):
        name = "R&D <b>north" if not WINDOWS else "R&D &lt;north"
        # A minute before the first midnight, then nothing until a minute after the second.
        capture = self.write(name + ".txt", fixtures.capture(60, start=datetime.datetime(2024, 5, 1, 23, 59))
                             + fixtures.capture(60, start=datetime.datetime(2024, 5, 3)))
        self.ok("report", capture, "--daily", "days")
        page, title, listed = self.index("days")
        self.assertEqual(title, "Daily bulletin: %s.txt" % name)
        self.assertNotIn(name, page)
        self.assertEqual([(row["Day"], row["Records"], row["Completeness"], row["link"]) for row in listed], [
            ("2024-05-03", "60", "100.0 %", "2024-05-03.svg"),
            ("2024-05-02 (no record)", "0", "0.0 %", None),
            ("2024-05-01", "60", "100.0 %", "2024-05-01.svg"),
        ])
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "days"))),
                         ["2024-05-01.svg", "2024-05-03.svg", "index.html"])

    def test_bad_folders_and_command_lines(self):
        capture = self.write("c.txt", fixtures.capture(120))
        undated = self.write("u.txt", fixtures.capture(120, dated=False))
        self.write("taken", b"not a folder")
        for args, status, message in [
            (["--daily", "taken"], 1, "taken"),
            (["--daily", os.path.join("taken", "days")], 1, "taken"),
            (["--daily", "days", "-o", "r.svg"], 2, "--daily"),
            ([], 2, "--daily"),
        ]:
            got, out, err = self.run_tool("report", capture, *args)
            self.assertEqual(got, status, (args, err))
            self.assertIn(message, err, args)
            self.assertEqual(out, b"", args)
        self.assertEqual(self.read("taken"), b"not a folder")
        status, _, err = self.run_tool("report", undated, "--daily", "days")
        self.assertEqual(status, 1, err)
        self.assertIn("u.txt: no record carries a date-time", err)
        self.assertEqual(os.listdir(os.path.join(self.dir, "days")), [])


class BadInput(ToolCase):
    def check_all_commands(self, name):
        for command in ("table", "summary", "events", "report"):
            status, _, err = self.run_tool(command, name, "-o", "out")
            self.assertEqual(status, 0, (command, err))
            self.assertTrue(os.path.exists(os.path.join(self.dir, "out")))
            os.remove(os.path.join(self.dir, "out"))

    def test_hostile_files_give_a_documented_result(self):
        rng = random.Random(5)
        cases = {
            "random": bytes(rng.randrange(256) for _ in range(200000)),
            "binary": bytes(range(256)) * 400,
            "empty": b"",
            "no-lf": b"t,1,2,3" * 10000,
            "zero-and-1a": b"t,1,\x002" + b",5" * 22 + b"\r\nt,\x1a3,4" + b",5" * 22 + b"\r\n\x1a\x1a\x1a",
            "long-lines": (b"y" * 100000 + b"\r\n") * 3 + b"t,1\r\n",
            "truncated": fixtures.capture(10)[:-7],
        }
        for name, data in cases.items():
            self.write(name, data)
            self.check_all_commands(name)
        rows = self.rows(self.ok("table", "long-lines", "--all-lines")[0])
        self.assertEqual([row[1] for row in rows[1:]], ["1", "2", "3", "4"])
        rows = self.rows(self.ok("table", "truncated")[0])
        self.assertEqual(len(rows), 10)
        # A zero byte ends what decoding sees: that line has one value field, too few to place.
        out, err = self.ok("table", "zero-and-1a")
        rows = self.rows(out)
        self.assertEqual([row[1] for row in rows[1:]], ["2"])
        self.assertEqual(rows[1][2:4], ["", "4"])
        self.assertIn("1 line with another number of value fields than the instrument's 24", err)

    def test_growing_file(self):
        name = self.write("growing", fixtures.capture(200))
        stop = threading.Event()

        def grow():
            with open(os.path.join(self.dir, name), "ab") as f:
                t = 0
                while not stop.is_set():
                    f.write(b"2024-05-01 09:00:00,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24\r\r\n"[:40 + t % 40])
                    f.flush()
                    t += 1
                    time.sleep(0.001)

        writer = threading.Thread(target=grow)
        writer.start()
        try:
            out, _ = self.ok("table", name)
        finally:
            stop.set()
            writer.join()
        # What was there when it was opened is read, and the reading ends however fast the file
        # grows; every row is whole.
        rows = self.rows(out)
        self.assertGreaterEqual(len(rows), 201)
        self.assertEqual({len(row) for row in rows}, {25})


def main():
    global TOOL, WINE
    args = sys.argv[1:]
    global CLAMSIM
    while args[:1] in (["--wine"], ["--clamsim"]):
        if args[0] == "--wine":
            WINE = args[1]
        else:
            CLAMSIM = os.path.abspath(args[1])
        args = args[2:]
    TOOL = os.path.abspath(args[0])
    global WINDOWS
    WINDOWS = TOOL.lower().endswith(".exe")
    unittest.main(argv=[sys.argv[0]] + args[1:], verbosity=2)


if __name__ == "__main__":
    main()
