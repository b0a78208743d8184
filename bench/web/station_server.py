"""`clamtool serve` as the web benches run it: started on a free loopback port, its standard output
and error read as they come, its CPU and memory read from /proc, and stopped with whatever it
started. Also the few figures both benches print."""
import ctypes
import json
import math
import os
import re
import signal
import socket
import subprocess
import threading
import time
import urllib.request

PR_SET_PDEATHSIG = 1


def die_with_parent(sig=signal.SIGKILL):
    # Whatever a bench starts ends with it, even when the bench is killed outright.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(sig))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def percentile(samples, fraction):
    if not samples:
        return math.nan
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(fraction * len(ordered)) - 1))]


class Server:
    LISTENING = re.compile(r"the station page is at (http://[^/\s]+)/")

    def __init__(self, clamtool, capture, *options):
        self.rows = []  # (monotonic time the line was read, the line) of its standard output
        self.stderr = []
        self.listening = threading.Event()
        self.url = None
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [clamtool, "serve", capture, "--listen", f"127.0.0.1:{free_port()}", *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
            start_new_session=True, preexec_fn=lambda: die_with_parent(signal.SIGTERM))
        self.readers = [threading.Thread(target=self._read_rows, daemon=True),
                        threading.Thread(target=self._read_stderr, daemon=True)]
        for reader in self.readers:
            reader.start()

    def _read_rows(self):
        for line in self.process.stdout:
            self.rows.append((time.monotonic(), line.decode(errors="replace").rstrip("\r\n")))

    def _read_stderr(self):
        for line in self.process.stderr:
            text = line.decode(errors="replace").rstrip()
            self.stderr.append(text)
            found = self.LISTENING.search(text)
            if found and not self.listening.is_set():
                self.url = found.group(1)
                self.listening.set()

    def wait_listening(self, timeout):
        if not self.listening.wait(timeout):
            raise RuntimeError(f"serve did not say where it listens within {timeout} s: " + self.last_words())
        return time.monotonic() - self.started

    def wait_for_line(self, line, timeout):
        """Waits until /api/status shows the record of `line`: what the capture held has been read."""
        deadline, seen = time.monotonic() + timeout, None
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                with urllib.request.urlopen(self.url + "/api/status", timeout=5) as answer:
                    seen = (json.load(answer).get("record") or {}).get("line")
                    if seen == line:
                        return time.monotonic() - self.started
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError(f"/api/status did not reach line {line} within {timeout} s (it showed {seen}): "
                           + self.last_words())

    def last_words(self):
        return " | ".join(self.stderr[-5:]) or "(nothing on standard error)"

    def _proc(self, name):
        with open(f"/proc/{self.process.pid}/{name}") as file:
            return file.read()

    def cpu_seconds(self):
        """Its own (utime + stime) and that of its children it has waited for (cutime + cstime): the
        range routes run commands of their own."""
        ticks = [int(field) for field in self._proc("stat").rsplit(")", 1)[1].split()[11:15]]
        return (ticks[0] + ticks[1]) / os.sysconf("SC_CLK_TCK"), (ticks[2] + ticks[3]) / os.sysconf("SC_CLK_TCK")

    def switches(self):
        """Context switches of all its threads so far: (voluntary, those forced by the scheduler)."""
        counts = [0, 0]
        for task in os.listdir(f"/proc/{self.process.pid}/task"):
            try:
                with open(f"/proc/{self.process.pid}/task/{task}/status") as status:
                    for line in status:
                        for n, name in enumerate(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                            if line.startswith(name):
                                counts[n] += int(line.split()[1])
            except FileNotFoundError:  # a thread that has just ended
                pass
        return tuple(counts)

    def status(self, name):
        """A figure of /proc/PID/status (VmRSS, VmHWM in KiB, Threads)."""
        for line in self._proc("status").splitlines():
            if line.startswith(name + ":"):
                return int(line.split()[1])
        return 0

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # anything it started and left behind
        except ProcessLookupError:
            pass
        for reader in self.readers:
            reader.join(5)
