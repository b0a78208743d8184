"""The station store end to end: clamtool import and watch --db on real SQLite files, read back
with Python's sqlite3 (Debian's SQLite), against the captures themselves.

Usage: test_store.py --clamsim CLAMSIM CLAMTOOL [unittest arguments]
"""
import csv
import io
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import test_clamtool  # noqa: E402


def complete(data):
    """The capture's complete lines: what the store holds of it."""
    return data[:data.rfind(b"\n") + 1]


class StoreCase(test_clamtool.ToolCase):
    def db(self, name="s.db"):
        connection = sqlite3.connect(os.path.join(self.dir, name))
        self.addCleanup(connection.close)
        return connection

    def stored(self, name="s.db"):
        """Each capture's name and its bytes as the store holds them, blocks checked to follow one
        another without a hole or an overlap."""
        db = self.db(name)
        captures = {}
        for capture, capture_name, lines, size in db.execute("SELECT id, name, lines, bytes FROM captures"):
            line, byte, data = 1, 0, b""
            for first_line, count, first_byte, block in db.execute(
                    "SELECT first_line, line_count, first_byte, bytes FROM blocks WHERE capture = ? ORDER BY first_line",
                    (capture,)):
                self.assertEqual((first_line, first_byte), (line, byte))
                self.assertEqual(block.count(b"\n"), count)
                line, byte, data = line + count, byte + len(block), data + block
            self.assertEqual((line - 1, byte), (lines, size))
            captures[capture_name] = data
        return captures

    def episodes(self, name="s.db"):
        return {row[:3]: row[3:] for row in self.db(name).execute(
            "SELECT event, clam, start_line, phase, end_line, duration_s FROM events")}

    def import_(self, *args):
        out, err = self.ok("import", *args)
        self.assertEqual(out, b"")
        return err


class Import(StoreCase):
    def test_only_what_is_new_is_added(self):
        data = fixtures.capture(3600, fixtures.group_closure)
        self.write("part.txt", data[:len(data) // 2])
        first = complete(data[:len(data) // 2]).count(b"\n")
        err = self.import_("part.txt", "--db", "s.db")
        self.assertIn("part.txt: %d lines added as a new capture (lines 1-%d)" % (first, first), err)
        self.assertIn("an unfinished last line of", err)
        self.assertIn("nothing new: the store holds its %d lines" % first, self.import_("part.txt", "--db", "s.db"))
        # The monitor's copy of the whole acquisition, under its new name.
        self.write("test-20240501-090000.txt", data)
        err = self.import_("test-20240501-090000.txt", "--db", "s.db")
        lines = data.count(b"\n")
        self.assertIn("%d lines added to the capture the store holds (lines %d-%d)" % (lines - first, first + 1, lines),
                      err)
        self.assertEqual(self.stored(), {"test-20240501-090000.txt": data})

        # One row per episode, in the phase 'events' gives it last.
        self.write("c.txt", data)
        out, _ = self.ok("events", "c.txt")
        expected = {}
        for row in list(csv.DictReader(io.StringIO(out.decode(), newline=""))):
            key = (row["event"], int(row["clam"] or 0), int(row["start_line"]))
            expected[key] = (row["phase"], int(row["end_line"]) if row["end_line"] else None,
                             float(row["duration_s"]) if row["duration_s"] else None)
        self.assertIn(("group alarm", 0, 2001), expected)
        self.assertEqual(self.episodes(), expected)

    def test_overlapping_captures_and_times_going_back_are_kept_whole(self):
        start = fixtures.START
        early = fixtures.capture(1200)
        late = fixtures.capture(1200, start=start.replace(minute=10))
        # The station's clock set back an hour after 700 records.
        back = fixtures.capture(700, start=start.replace(hour=9)) + fixtures.capture(900, start=start.replace(hour=8))
        for name, data in [("early.txt", early), ("late.txt", late), ("back.txt", back)]:
            self.write(name, data)
        self.import_("late.txt", "back.txt", "early.txt", "--db", "s.db")
        self.assertEqual(self.stored(), {"early.txt": early, "late.txt": late, "back.txt": back})
        # Each block's span holds its records' times, however they went.
        spans = self.db().execute(
            "SELECT c.name, b.first_line, b.min_instant, b.max_instant FROM blocks b JOIN captures c ON c.id = b.capture "
            "WHERE c.name = 'back.txt' ORDER BY b.first_line").fetchall()
        nine = fixtures.START.replace(hour=9).timestamp() - time.timezone
        self.assertEqual([row[1] for row in spans], [1, 601, 1201])
        self.assertEqual(spans[1][2:], (nine - 3600 + 0, nine + 699))

    def test_a_capture_written_while_imported(self):
        data = fixtures.capture(20000)
        path = os.path.join(self.dir, "test.txt")
        open(path, "wb").close()

        def grow():
            with open(path, "ab", buffering=0) as f:
                for at in range(0, len(data), 7919):
                    f.write(data[at:at + 7919])
                    time.sleep(0.002)
        writer = threading.Thread(target=grow)
        writer.start()
        while writer.is_alive():
            self.ok("import", "test.txt", "--db", "s.db")
        writer.join()
        self.import_("test.txt", "--db", "s.db")
        self.assertEqual(self.stored(), {"test.txt": data})


class ReadBack(StoreCase):
    """The reading commands give from the store what they give from the captures it holds."""

    def test_the_store_reads_as_its_captures(self):
        os.mkdir(os.path.join(self.dir, "station"))
        self.write("station/a.txt", fixtures.capture(3600, fixtures.group_closure))
        self.write("station/b.txt", fixtures.capture(1800, start=fixtures.START.replace(hour=10)))
        self.import_("station", "--db", "s.db")
        captures = ["station/a.txt", "station/b.txt"]
        for args in (["events"], ["events", "--json"], ["summary"], ["table", "--qc"], ["table", "--every", "15m"],
                     ["events", "--from", "2024-05-01T08:40:00", "--to", "2024-05-01T10:10:00"],
                     ["table", "--from", "2024-05-01T10:00:00"]):
            from_store = self.ok(*args, "--db", "s.db")
            self.assertEqual(from_store, self.ok(*args, *captures), args)
        self.assertIn(b"group alarm", self.ok("events", "--db", "s.db")[0])
        self.ok("report", "--db", "s.db", "--daily", "daily")
        self.assertIn("2024-05-01.svg", os.listdir(os.path.join(self.dir, "daily")))


class BadStores(StoreCase):
    def setUp(self):
        super().setUp()
        self.write("c.txt", fixtures.capture(700))
        self.import_("c.txt", "--db", "s.db")
        self.write("more.txt", fixtures.capture(1400))

    def refused(self, message, db="s.db"):
        """An import that fails leaves the store as it was."""
        status, _, err = self.run_tool("import", "more.txt", "--db", db)
        self.assertEqual(status, 1, err)
        self.assertIn(message, err)
        self.assertNotIn("more.txt:", err.split(db)[0])

    def test_files_that_are_no_store(self):
        self.write("text.db", b"time,line\r\n" * 100)
        self.refused("text.db: not a station store: the file is not a SQLite database", "text.db")
        other = self.db("other.db")
        other.execute("CREATE TABLE t(x)")
        other.commit()
        self.refused("other.db: not a station store: a SQLite database of other tables", "other.db")
        newer = self.db()
        newer.execute("PRAGMA user_version = 9")
        newer.commit()
        self.refused("s.db: written by a later clamtool (schema 9; this one knows up to 1): left as it is")
        status, _, err = self.run_tool("watch", "c.txt", "--db", "s.db")
        self.assertEqual((status, err.strip()), (1, "clamtool: s.db: written by a later clamtool (schema 9; this one "
                                                    "knows up to 1): left as it is"))

    def test_a_store_locked_by_another_program(self):
        holder = subprocess.Popen(["sqlite3", os.path.join(self.dir, "s.db")], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        holder.stdin.write(b"BEGIN IMMEDIATE;\n")
        holder.stdin.flush()
        probe = sqlite3.connect(os.path.join(self.dir, "s.db"), timeout=0)
        for _ in range(100):
            try:
                probe.execute("BEGIN IMMEDIATE")
                probe.rollback()
                time.sleep(0.05)
            except sqlite3.OperationalError:
                break
        else:
            self.fail("sqlite3 did not take the lock")
        probe.close()
        began = time.monotonic()
        self.refused("s.db: locked by another program (waited 5 s); nothing was changed")
        self.assertGreater(time.monotonic() - began, 4.5)
        holder.stdin.write(b"ROLLBACK;\n.quit\n")
        holder.stdin.close()
        holder.wait(timeout=10)
        self.assertEqual(self.stored(), {"c.txt": fixtures.capture(700)})

    def mounted(self, size):
        """A small tmpfs of its own in the test's folder, or the test is skipped."""
        mount = os.path.join(self.dir, "mount")
        os.mkdir(mount)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", mount],
                                               capture_output=True).returncode != 0:
            self.skipTest("mounting a tmpfs is not permitted here")
        self.addCleanup(subprocess.run, ["umount", "-l", mount], check=True)
        return mount

    def test_read_only_and_full(self):
        mount = self.mounted(1024 * 1024)
        shutil.copy(os.path.join(self.dir, "s.db"), mount)
        self.write("big.txt", fixtures.capture(20000))
        status, _, err = self.run_tool("import", "big.txt", "--db", "mount/s.db")
        self.assertEqual(status, 1, err)
        self.assertIn("mount/s.db: the disk is full; what was being written was not kept", err)
        check = sqlite3.connect(os.path.join(mount, "s.db"))
        self.assertEqual(check.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        self.assertEqual(check.execute("SELECT name, lines FROM captures").fetchall(), [("c.txt", 700)])
        check.close()
        subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
        self.refused("mount/s.db: cannot be written: it is read-only", "mount/s.db")


class WatchDb(StoreCase):
    def watch(self):
        """clamtool watch test.txt --db s.db, once it follows; its standard error."""
        process = subprocess.Popen(self.command("watch", "test.txt", "--db", "s.db"), cwd=self.dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        self.addCleanup(process.stderr.close)
        self.assertIn(b"test.txt: following", process.stderr.readline())
        return process

    def wait_for(self, condition, what):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if condition(self.db()):
                    return
            except sqlite3.OperationalError:
                pass
            time.sleep(0.1)
        self.fail("the store never held " + what)

    def stop(self, process):
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0)
        return process.stderr.read().decode()

    def test_a_new_acquisition_is_a_new_capture_and_the_kept_one_is_found_again(self):
        first = fixtures.capture(1000)
        second = fixtures.capture(500, start=fixtures.START.replace(hour=12))
        self.write("test.txt", first)
        process = self.watch()
        self.wait_for(lambda db: db.execute("SELECT lines FROM captures").fetchall() == [(1000,)], "the first")
        # What the monitor does at "Test": the capture kept under a new name, a new one begun.
        os.rename(os.path.join(self.dir, "test.txt"), os.path.join(self.dir, "test-20240501-080000.txt"))
        self.write("test.txt", second)
        self.wait_for(lambda db: db.execute("SELECT count(*), sum(lines) FROM captures").fetchall() == [(2, 1500)],
                      "both")
        self.stop(process)
        self.assertIn("nothing new: the store holds its 1000 lines",
                      self.import_("test-20240501-080000.txt", "--db", "s.db"))
        self.assertEqual(self.stored(), {"test-20240501-080000.txt": first, "test.txt": second})

    def test_lines_wait_while_another_program_writes_the_store(self):
        data = fixtures.capture(3000)
        self.write("test.txt", data[:len(data) // 3])
        process = self.watch()
        self.wait_for(lambda db: db.execute("SELECT count(*) FROM captures").fetchone() == (1,), "the capture")
        holder = sqlite3.connect(os.path.join(self.dir, "s.db"), timeout=10, isolation_level=None)
        self.addCleanup(holder.close)
        holder.execute("BEGIN IMMEDIATE")
        with open(os.path.join(self.dir, "test.txt"), "ab") as f:
            f.write(data[len(data) // 3:])
        time.sleep(3)
        holder.execute("ROLLBACK")
        self.wait_for(lambda db: db.execute("SELECT lines FROM captures").fetchone() == (3000,), "every line")
        err = self.stop(process)
        self.assertIn("s.db: another program is writing the store; the lines wait until it is done", err)
        self.assertIn("s.db: the lines that waited go in", err)
        self.assertEqual(self.stored(), {"test.txt": data})

    def test_killed_twenty_times_the_store_holds_every_line_once(self):
        # The simulator's capture, written into test.txt in pieces cut anywhere, as the monitor writes it.
        subprocess.run([test_clamtool.CLAMSIM, "--write", "source.txt", "--count", "40000", "--seed", "3",
                        "--start", "2026-03-01 00:00:00"], cwd=self.dir, capture_output=True, check=True)
        data = self.read("source.txt")
        path = os.path.join(self.dir, "test.txt")
        open(path, "wb").close()
        pieces = random.Random(16)

        def grow():
            with open(path, "ab", buffering=0) as f:
                at = 0
                while at < len(data):
                    size = pieces.randint(1, 4000)
                    f.write(data[at:at + size])
                    at += size
                    time.sleep(0.01)
        writer = threading.Thread(target=grow)
        writer.start()
        self.addCleanup(writer.join)
        moments = random.Random(20)

        for _ in range(20):
            process = subprocess.Popen(self.command("watch", "test.txt", "--db", "s.db"), cwd=self.dir,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(moments.uniform(0.2, 2.5))
            process.kill()
            process.wait()
        writer.join()
        lines = data.count(b"\n")
        process = self.watch()
        self.wait_for(lambda db: db.execute("SELECT lines FROM captures").fetchall() == [(lines,)], "every line")
        self.stop(process)

        self.assertEqual(self.db().execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        self.assertEqual(self.stored(), {"test.txt": data})
        # Its episodes are those of the capture, each once.
        self.write("copy.txt", data)
        self.import_("copy.txt", "--db", "i.db")
        self.assertEqual(set(self.episodes()), set(self.episodes("i.db")))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--clamsim"]:
        test_clamtool.CLAMSIM = os.path.abspath(args[1])
        args = args[2:]
    test_clamtool.TOOL = os.path.abspath(args[0])
    unittest.main(argv=[sys.argv[0]] + args[1:], verbosity=2)


if __name__ == "__main__":
    main()
