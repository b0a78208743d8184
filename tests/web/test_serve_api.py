"""clamtool serve for programs and against hostile requests: the range addresses answer what the
subcommands answer on the same capture, the acknowledgement reaches the hook and the broker, and
requests that try what they must not get a refusal, never a file, a crash or a hang.

Usage: test_serve_api.py --clamsim CLAMSIM CLAMTOOL"""
import argparse
import csv
import http.client
import io
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from serve_process import ServeProcess, free_port

ARGS = None
TOKEN = "b7c1f0e2a9d84c35b6e7"
START = "2024-05-01 08:00:00"


class Serve(ServeProcess):
    """One clamtool serve on a free loopback port, started at once."""

    def __init__(self, folder, capture, *options):
        super().__init__(ARGS.clamtool, folder, capture, *options)
        self.start()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), data

    def get(self, path):
        status, headers, data = self.request("GET", path)
        return status, headers, data

    def acknowledge(self, token=TOKEN, headers=None, body=b"{}", path="/api/acknowledge"):
        sent = {"Content-Type": "application/json"}
        if token is not None:
            sent["Authorization"] = "Bearer " + token
        sent.update(headers or {})
        return self.request("POST", path, body=body, headers=sent)


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="serve-test-")
        cls.capture = os.path.join(cls.folder, "test.txt")
        subprocess.run([ARGS.clamsim, "--write", cls.capture, "--count", "3600", "--start", START, "--calm",
                        "--seed", "7", "--group-closure", "at=20m,for=600,animals=12",
                        "--flat-sensor", "sensor=5,at=40m"], check=True, stderr=subprocess.DEVNULL)
        cls.tokens = os.path.join(cls.folder, "tokens")
        with open(cls.tokens, "w") as f:
            f.write("# who may acknowledge\nAnn Lee:%s\n" % TOKEN)
        os.chmod(cls.tokens, 0o600)
        cls.hooked = os.path.join(cls.folder, "hooked.jsonl")
        cls.serve = Serve(cls.folder, cls.capture, "--token-file", cls.tokens,
                          "--on-alarm", "cat >> '%s'; echo >> '%s'" % (cls.hooked, cls.hooked))
        cls.serve.wait_for(lambda: json.loads(cls.serve.get("/api/status")[2])["record"]["line"] == 3600, "the backlog")

    @classmethod
    def tearDownClass(cls):
        cls.serve.stop()
        shutil.rmtree(cls.folder)

    def clamtool(self, *arguments):
        return subprocess.run([ARGS.clamtool, *arguments], check=True, capture_output=True).stdout

    def test_ranges_answer_what_the_commands_answer(self):
        ranges = [("from=2024-05-01T08:10:00&to=2024-05-01T08:50:00", ["--from", "2024-05-01T08:10:00", "--to", "2024-05-01T08:50:00"]),
                  ("from=2024-05-01", ["--from", "2024-05-01"]),
                  ("last=24h", [])]
        for query, options in ranges:
            with self.subTest(query=query):
                status, headers, body = self.serve.get("/api/events?" + query)
                self.assertEqual(status, 200, body)
                self.assertEqual(headers["Content-Type"], "application/json")
                expected = [json.loads(line) for line in self.clamtool("events", "--json", *options, self.capture).splitlines()]
                self.assertEqual(json.loads(body), expected)
                self.assertTrue(any(e["event"] == "group alarm" for e in expected) or query.startswith("from=2024-05-01T08:10"))

                status, _, body = self.serve.get("/api/series?%s&every=5m" % query)
                self.assertEqual(status, 200, body)
                series = json.loads(body)
                table = list(csv.reader(io.StringIO(self.clamtool("table", "--every", "5m", *options, self.capture).decode())))
                self.assertEqual(series["columns"], table[0])
                self.assertEqual(len(series["rows"]), len(table) - 1)
                for row, line in zip(series["rows"], table[1:]):
                    self.assertEqual([None if v is None else str(v) if not isinstance(v, str) else v for v in row][:1], line[:1])
                    self.assertEqual([float(v) if v is not None else None for v in row[1:]],
                                     [float(v) if v else None for v in line[1:]])

                status, headers, body = self.serve.get("/table.csv?" + query)
                self.assertEqual((status, headers["Content-Type"]), (200, "text/csv; charset=utf-8"))
                self.assertEqual(body, self.clamtool("table", *options, self.capture))

                status, headers, body = self.serve.get("/report.svg?" + query)
                self.assertEqual((status, headers["Content-Type"]), (200, "image/svg+xml"))
                self.assertEqual(body, self.clamtool("report", "-o", "-", *options, self.capture))

    def test_status_shows_the_last_record_and_the_latched_alarm(self):
        status = json.loads(self.serve.get("/api/status")[2])
        self.assertEqual(status["record"]["time"], "2024-05-01T08:59:59")
        self.assertEqual(status["record"]["text"], "2024-05-01 08:59:59")
        self.assertEqual(len(status["clams"]), 16)
        self.assertEqual([w["name"] for w in status["water"]][:2], ["Temperature", "Conductivity"])
        self.assertEqual(status["water"][0]["unit"], "\u00b0C/\u00b0F")
        self.assertEqual(status["clams"][4]["health"], "flat sensor")
        self.assertIsNotNone(status["clams"][0]["last_closure"] or status["clams"][1]["last_closure"])
        latch = status["latch"]
        self.assertEqual((latch["start"], latch["standing"]), ("2024-05-01T08:20:00", False))
        self.assertEqual(len(latch["animals"]), 12)

    def test_acknowledging_is_kept_and_told(self):
        self.assertEqual(self.serve.acknowledge(token="x" * 20)[0], 401)
        status, _, body = self.serve.acknowledge()
        self.assertEqual(status, 200, body)
        acknowledged = json.loads(body)["acknowledged"]
        self.assertEqual(acknowledged["by"], "Ann Lee")
        self.assertEqual(self.serve.acknowledge()[0], 409, "once")
        latch = json.loads(self.serve.get("/api/status")[2])["latch"]
        self.assertEqual(latch["acknowledged"], acknowledged)
        def hooked():
            if not os.path.exists(self.hooked):
                return []
            with open(self.hooked) as f:
                return [json.loads(line) for line in f if '"acknowledged"' in line]
        self.serve.wait_for(hooked, "the hook")
        told = hooked()
        self.assertEqual((told[0]["by"], told[0]["start"], told[0]["start_line"]), ("Ann Lee", "2024-05-01T08:20:00", 1201))
        self.assertIn(",acknowledged,", self.serve.output())

        # Kept across a restart: the state file holds who acknowledged it.
        self.serve.stop()
        again = type(self).serve = Serve(self.folder, self.capture, "--token-file", self.tokens)
        again.wait_for(lambda: (json.loads(again.get("/api/status")[2])["record"] or {}).get("line") == 3600, "the backlog")
        self.assertEqual(json.loads(again.get("/api/status")[2])["latch"]["acknowledged"], acknowledged)


class BrokerHearsTheAcknowledgement(unittest.TestCase):
    def test_acknowledged_goes_to_the_broker(self):
        folder = tempfile.mkdtemp(prefix="serve-broker-")
        try:
            capture = os.path.join(folder, "test.txt")
            subprocess.run([ARGS.clamsim, "--write", capture, "--count", "1800", "--start", START, "--calm", "--seed", "3",
                            "--group-closure", "at=15m,for=500"], check=True, stderr=subprocess.DEVNULL)
            tokens = os.path.join(folder, "tokens")
            with open(tokens, "w") as f:
                f.write("bob:%s\n" % TOKEN)
            os.chmod(tokens, 0o600)
            port = free_port()
            with open(os.path.join(folder, "mosquitto.conf"), "w") as f:
                f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % port)
            broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", os.path.join(folder, "mosquitto.conf")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            serve = None
            try:
                time.sleep(0.3)
                serve = Serve(folder, capture, "--token-file", tokens, "--mqtt", "127.0.0.1:%d" % port,
                              "--topic", "stations/river")
                serve.wait_for(lambda: (json.loads(serve.get("/api/status")[2])["record"] or {}).get("line") == 1800,
                               "the backlog")
                listener = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t",
                                             "stations/river/events", "-C", "1", "-W", "10"],
                                            stdout=subprocess.PIPE, text=True)
                time.sleep(0.5)
                self.assertEqual(serve.acknowledge()[0], 200)
                heard = json.loads(listener.communicate(timeout=15)[0])
                self.assertEqual((heard["event"], heard["by"]), ("acknowledged", "bob"))
            finally:
                if serve:
                    serve.stop()
                broker.terminate()
                broker.wait()
        finally:
            shutil.rmtree(folder)


class HostileRequests(unittest.TestCase):
    """Each refused as it must be, and the server answers normally after every one of them."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="serve-hostile-")
        cls.capture = os.path.join(cls.folder, "test.txt")
        lines = subprocess.run([ARGS.clamsim, "--write", "-", "--count", "600", "--start", START, "--calm"],
                               check=True, capture_output=True).stdout.split(b"\n")
        # The last record's leading field carries markup.
        last = lines[-2].split(b",", 1)
        lines[-2] = b"<script>alert(1)</script><img src=x onerror=alert(2)>," + last[1]
        with open(cls.capture, "wb") as f:
            f.write(b"\n".join(lines))
        tokens = os.path.join(cls.folder, "tokens")
        with open(tokens, "w") as f:
            f.write("ann:%s\n" % TOKEN)
        os.chmod(tokens, 0o600)
        cls.serve = Serve(cls.folder, cls.capture, "--token-file", tokens)
        cls.serve.wait_for(lambda: json.loads(cls.serve.get("/api/status")[2])["record"] is not None, "the backlog")

    @classmethod
    def tearDownClass(cls):
        cls.serve.stop()
        shutil.rmtree(cls.folder)

    def still_serves(self):
        status, _, body = self.serve.get("/api/status")
        self.assertEqual(status, 200)
        json.loads(body)

    def test_requests_that_are_refused(self):
        json_type = {"Content-Type": "application/json"}
        cases = [
            ("no token", lambda: self.serve.acknowledge(token=None), 401),
            ("a wrong token", lambda: self.serve.acknowledge(token="0" * len(TOKEN)), 401),
            ("a token cut short", lambda: self.serve.acknowledge(token=TOKEN[:-1]), 401),
            ("a token in the address", lambda: self.serve.acknowledge(path="/api/acknowledge?token=" + TOKEN), 400),
            ("a token in a read's address", lambda: self.serve.get("/api/status?access_token=" + TOKEN), 400),
            ("a form a foreign page can post", lambda: self.serve.acknowledge(headers={"Content-Type": "text/plain"}), 415),
            ("a foreign origin", lambda: self.serve.acknowledge(headers={"Origin": "http://evil.example"}), 403),
            ("a cross-site fetch", lambda: self.serve.acknowledge(headers={"Sec-Fetch-Site": "cross-site"}), 403),
            ("an oversize body", lambda: self.serve.acknowledge(body=b"{" + b" " * 4096 + b"}"), 413),
            ("acknowledging by GET", lambda: self.serve.get("/api/acknowledge"), 405),
            ("writing a read", lambda: self.serve.request("PUT", "/api/status", body=b"{}", headers=json_type), 405),
            ("../ out of the root", lambda: self.serve.get("/../../etc/passwd"), 404),
            ("../ out of the assets", lambda: self.serve.get("/assets/../../../etc/passwd"), 404),
            ("encoded ../", lambda: self.serve.get("/assets/%2e%2e/%2e%2e/etc/passwd"), 404),
            ("an asset's path with more", lambda: self.serve.get("/assets/page.js/../../tokens"), 404),
            ("a file beside the capture", lambda: self.serve.get("/tokens"), 404),
            ("an option for a time", lambda: self.serve.get("/api/events?from=--db=/etc/passwd"), 400),
            ("an output file", lambda: self.serve.get("/api/events?output=/tmp/x&o=/tmp/x"), 400),
            ("an interval with a path", lambda: self.serve.get("/api/series?last=1h&every=1m%20-o%20/tmp/x"), 400),
            ("a name given twice", lambda: self.serve.get("/api/events?from=2024-05-01&from=2024-05-02"), 400),
            ("a time that is none", lambda: self.serve.get("/api/events?from=yesterday"), 400),
            ("a bad escape", lambda: self.serve.get("/api/events?from=%zz"), 400),
        ]
        for name, send, expected in cases:
            with self.subTest(name):
                status, headers, body = send()
                self.assertEqual(status, expected, body)
                self.assertNotIn(b"root:", body)
                if status != 404 or headers.get("Content-Type") == "application/json":
                    self.assertIn("error", json.loads(body))
                self.still_serves()
        self.assertFalse(os.path.exists("/tmp/x"))

    def raw(self, data, read_seconds=5):
        """Sends bytes on a connection of its own; what comes back before the server closes it."""
        with socket.create_connection(("127.0.0.1", self.serve.port), timeout=read_seconds) as s:
            try:
                s.sendall(data)
            except OSError:
                pass
            answer = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
            except OSError:
                pass
            return answer

    def test_header_floods_are_cut_short(self):
        many = b"GET /api/status HTTP/1.1\r\nHost: x\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(100)) + b"\r\n"
        self.assertNotIn(b" 200 ", self.raw(many).split(b"\r\n")[0])
        huge = b"GET /api/status HTTP/1.1\r\nHost: x\r\n" + b"X-Long: " + b"a" * (1 << 20) + b"\r\n\r\n"
        self.assertNotIn(b" 200 ", self.raw(huge).split(b"\r\n")[0])
        self.still_serves()

    def test_idle_connections_are_closed_and_do_not_keep_the_page_away(self):
        idle = [socket.create_connection(("127.0.0.1", self.serve.port)) for _ in range(400)]
        try:
            started = time.monotonic()
            self.still_serves()
            self.assertLess(time.monotonic() - started, 20)
            for s in idle:
                s.settimeout(max(1, 25 - (time.monotonic() - started)))
                self.assertEqual(s.recv(1), b"", "the server closes an idle connection")
        finally:
            for s in idle:
                s.close()
        self.still_serves()

    def test_markup_from_the_capture_is_text(self):
        status, headers, body = self.serve.get("/api/status")
        self.assertEqual(headers["Content-Type"], "application/json")
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertEqual(json.loads(body)["record"]["text"], "<script>alert(1)</script><img src=x onerror=alert(2)>")
        page = self.serve.get("/")
        self.assertIn("script-src 'self'", page[1]["Content-Security-Policy"])
        self.assertNotIn(b"alert(", page[2])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--clamsim", required=True)
    parser.add_argument("clamtool")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
