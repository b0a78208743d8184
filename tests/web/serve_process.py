"""clamtool serve as the web tests run it: on a loopback port, its standard output and error in
files of the test's folder, started (again, on the same port, when a test asks) and stopped by the
test, which fails when serve does not end on SIGTERM or its standard error holds a sanitizer's
report."""
import os
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServeProcess:
    def __init__(self, tool, folder, capture, *options, port=None):
        self.folder = folder
        self.port = port or free_port()
        self.url = "http://127.0.0.1:%d" % self.port
        self.command = [tool, "serve", capture, "--listen", "127.0.0.1:%d" % self.port, *options]
        self.process = None
        self.runs = 0

    def _read(self, stream):
        with open(os.path.join(self.folder, "serve-%d.%s" % (self.runs, stream)), "rb") as f:
            return f.read()

    def errors(self):
        return self._read("err")

    def output(self):
        return self._read("out").decode()

    def start(self, seconds=20):
        self.runs += 1
        with open(os.path.join(self.folder, "serve-%d.out" % self.runs), "wb") as out, \
                open(os.path.join(self.folder, "serve-%d.err" % self.runs), "wb") as err:
            self.process = subprocess.Popen(self.command, cwd=self.folder, stdout=out, stderr=err)
        said = ("clamtool serve: the station page is at %s/\n" % self.url).encode()
        self.wait_for(lambda: said in self.errors(), "where it listens", seconds)

    def wait_for(self, condition, what, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            if self.process.poll() is not None:
                raise AssertionError("serve ended (%s) waiting for %s: %s" % (self.process.returncode, what, self.errors()))
            time.sleep(0.02)
        raise AssertionError("no %s in %d s: %s" % (what, seconds, self.errors()))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError("serve did not end on SIGTERM")
        errors = self.errors().decode(errors="replace")
        # A sanitizer's report where the build has one.
        assert "runtime error:" not in errors and "Sanitizer" not in errors, errors
        return self.process.returncode
