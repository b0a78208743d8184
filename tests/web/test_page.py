"""The station page in a real browser: Debian's headless Chromium driven by Selenium against
`clamtool serve`, which follows captures made by the simulator; the test appends their lines at its
own pace.

Usage: test_page.py --clamsim CLAMSIM [--artifacts DIR] CLAMTOOL [unittest arguments]
The screenshots go to DIR (else $CLAM_WEB_ARTIFACTS, else artifacts/web in the build folder that
holds CLAMTOOL) and are kept.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from serve_process import ServeProcess, free_port

TOOL = None
CLAMSIM = None
ARTIFACTS = None
BROWSER = None
START = "2026-03-01 08:00:00"
TOKEN = "ann-0123456789abcdef"
WAIT = 10


def setUpModule():
    global BROWSER
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    BROWSER = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def tearDownModule():
    BROWSER.quit()


def lines_of(data):
    """The capture's lines with their ends (CR CR LF), cut at LF as the monitor's line store cuts them."""
    return [line + b"\n" for line in data.split(b"\n")[:-1]]


def clock(iso):
    """HH:MM of an ISO time, as the page shows a time of the same day."""
    return iso[11:16]


class Server(ServeProcess):
    """`clamtool serve` on 127.0.0.1:port, started and stopped by the test."""

    def __init__(self, folder, capture, port, *options):
        super().__init__(TOOL, folder, capture, *options, port=port)

    def start(self):
        super().start(WAIT)

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=WAIT) as answer:
            return answer.status, answer.headers.get_content_type(), answer.read()

    def json(self, path):
        return json.loads(self.get(path)[2])

    def refusal(self, path):
        """The message of an error answer to GET path."""
        try:
            self.get(path)
        except urllib.error.HTTPError as error:
            return json.loads(error.read())["error"]
        raise AssertionError(path + " was answered")

    def post_acknowledge(self, token):
        request = urllib.request.Request(self.url + "/api/acknowledge", data=b"{}", method="POST",
                                         headers={"Authorization": "Bearer " + token,
                                                  "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=WAIT) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())


class PageCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.dir = folder.name
        self.capture = "test.txt"
        BROWSER.get_log("browser")  # what earlier cases left behind

    def simulate(self, *options):
        """The lines of a capture the simulator makes, none of them written to the followed one yet."""
        path = os.path.join(self.dir, "made.txt")
        subprocess.run([CLAMSIM, "--write", path] + list(options), check=True, capture_output=True, timeout=WAIT)
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return lines_of(data)

    def events_of(self, lines):
        """`clamtool events --json` of the given lines as a whole capture."""
        path = os.path.join(self.dir, "whole.txt")
        with open(path, "wb") as f:
            f.writelines(lines)
        done = subprocess.run([TOOL, "events", "--json", path], check=True, capture_output=True, timeout=WAIT)
        os.remove(path)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def append(self, lines):
        with open(os.path.join(self.dir, self.capture), "ab") as f:
            f.writelines(lines)

    def serve(self, *options, port=None, tokens=True, stale="3600"):
        # the cases take longer than the usual no-data limit between their lines
        options += ("--stale", stale)
        if tokens:
            path = os.path.join(self.dir, "tokens")
            with open(path, "w") as f:
                f.write("ann:%s\nbob:bob-0123456789abcdef\n" % TOKEN)
            os.chmod(path, 0o600)
            options += ("--token-file", path)
        server = Server(self.dir, self.capture, port or free_port(), *options)
        server.start()
        self.addCleanup(server.stop)
        return server

    def open(self, server):
        BROWSER.get(server.url + "/")

    # --- the page ---

    def text(self, element_id):
        return BROWSER.execute_script("return document.getElementById(arguments[0]).textContent", element_id)

    def shown(self, element_id):
        return BROWSER.find_element(By.ID, element_id).is_displayed()

    def until(self, condition, message, timeout=WAIT):
        return WebDriverWait(BROWSER, timeout, poll_frequency=0.02).until(lambda _: condition(), message)

    def until_text(self, element_id, expected, timeout=WAIT):
        try:
            self.until(lambda: self.text(element_id) == expected, "", timeout)
        except Exception:
            self.assertEqual(self.text(element_id), expected, "#" + element_id)

    def tiles(self):
        return BROWSER.execute_script("""
            return [...document.querySelectorAll('#clams > li')].map((t) => ({
              classes: t.className, opening: t.querySelector('.opening').textContent,
              valve: t.querySelector('.valve').textContent, health: t.querySelector('.health').textContent,
              warned: !!t.querySelector('.health .sym-warn'), closure: t.querySelector('.closure').textContent}));""")

    def event_rows(self):
        """The events listed, each as its time, what happened and to whom, and the details."""
        return BROWSER.execute_script("""
            return [...document.querySelectorAll('#events > li')].map((e) => [...e.children].map((c) => c.textContent));""")

    def choose(self, select_id, text):
        Select(BROWSER.find_element(By.ID, select_id)).select_by_visible_text(text)

    def fetched(self, part):
        """The addresses the page has fetched that hold `part`."""
        return BROWSER.execute_script(
            "return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.includes(arguments[0]))",
            part)

    def assertCleanLog(self):
        """No script error and nothing the page's security policy refused (answers refused on
        purpose, such as a wrong token's, are the network's entries)."""
        self.assertEqual([entry["message"] for entry in BROWSER.get_log("browser")
                          if entry["level"] == "SEVERE" and entry["source"] != "network"], [])


class StationPage(PageCase):
    def test_page_shows_the_status_of_a_capture(self):
        # An hour with a group closure over and a sensor gone flat, read whole at the start.
        lines = self.simulate("--count", "3000", "--seed", "1", "--start", START, "--calm",
                              "--group-closure", "at=30m,for=10m,animals=10", "--flat-sensor", "sensor=13,at=5m")
        alarm = [e for e in self.events_of(lines) if e["event"] == "group alarm" and e["phase"] == "end"][0]
        self.append(lines)
        server = self.serve(tokens=False)
        self.open(server)
        self.until_text("record-line", "line 3000")
        status = server.json("/api/status")

        last = lines[-1].decode().rstrip("\r\n").split(",")
        self.assertEqual(self.text("record-time"), last[0])
        self.assertEqual(status["record"]["time"].replace("T", " "), last[0])
        self.assertEqual(self.text("group-text"), "Quiet")
        self.assertEqual(BROWSER.find_element(By.ID, "group-symbol").get_attribute("class"), "sym sym-ok")

        tiles = self.tiles()
        self.assertEqual(len(tiles), 16)
        for tile, clam in zip(tiles, status["clams"]):
            with self.subTest(clam=clam["clam"]):
                self.assertEqual(tile["opening"], "—" if clam["opening"] is None else "%.1f %%" % clam["opening"])
                self.assertEqual(tile["valve"], clam["valve"])
                self.assertEqual(tile["warned"], clam["health"] != "healthy")
        self.assertEqual(status["clams"][12]["health"], "flat sensor")
        self.assertEqual(tiles[12]["health"], "Not healthy: flat sensor")
        self.assertIn("unhealthy", tiles[12]["classes"])
        closed = alarm["animals"][0] - 1
        self.assertEqual(tiles[closed]["closure"], "Last closure %s, 10 min" % clock(alarm["start"]))

        # The water as the capture's last line holds it, on its scale.
        water = BROWSER.execute_script("""
            return [...document.querySelectorAll('#water > li')].map((q) => [q.querySelector('.q-name').textContent,
              q.querySelector('.q-value').textContent, q.querySelector('.q-bounds').textContent,
              q.querySelector('meter') && [q.querySelector('meter').min, q.querySelector('meter').max]]);""")
        self.assertEqual(len(water), 7)
        for shown, quantity, field in zip(water, status["water"], last[1:8]):
            with self.subTest(quantity=quantity["name"]):
                self.assertEqual(quantity["value"], float(field))
                unit = " " + quantity["unit"] if quantity["unit"] else ""
                self.assertEqual(shown[:2], [quantity["name"], "%.*f%s" % (quantity["decimals"], quantity["value"], unit)])
                self.assertEqual(shown[3], [quantity["lower"], quantity["upper"]])
        self.assertEqual(water[0][1], "%.1f °C/°F" % float(last[1]))

        # The latched alarm, which nobody can acknowledge here.
        animals = ", ".join(str(n) for n in alarm["animals"])
        self.assertEqual(self.text("latch-text"), "Group alarm %s–%s (clams %s) — not acknowledged"
                         % (clock(alarm["start"]), clock(alarm["end"]), animals))
        self.assertTrue(self.shown("ack-off"))
        self.assertFalse(self.shown("ack-form"))

        # The links: the range's table, and a daily report for each of the last seven days.
        csv = BROWSER.find_element(By.ID, "csv-link").get_attribute("href")
        self.assertEqual(csv, server.url + "/table.csv?last=6h&every=1m")
        self.assertEqual(server.get(csv[len(server.url):])[:2], (200, "text/csv"))
        days = [a.get_attribute("href") for a in BROWSER.find_elements(By.CSS_SELECTOR, "#daily a")]
        self.assertEqual(days, [server.url + "/report.svg?from=%s&to=%s" % (d, d) for d in
                                ("2026-03-01", "2026-02-28", "2026-02-27", "2026-02-26", "2026-02-25", "2026-02-24",
                                 "2026-02-23")])
        self.assertEqual(server.get(days[0][len(server.url):])[:2], (200, "image/svg+xml"))

        # The chart and the events follow the range chosen.
        chart = BROWSER.find_element(By.ID, "chart")
        self.until(lambda: chart.get_attribute("data-source") == "/report.svg?last=6h"
                   and BROWSER.execute_script("return arguments[0].naturalWidth", chart) > 0, "no chart")
        BROWSER.find_element(By.CSS_SELECTOR, "input[name=range][value='24h']").click()
        self.until(lambda: chart.get_attribute("data-source") == "/report.svg?last=24h", "the chart kept its range")
        self.assertEqual(BROWSER.find_element(By.ID, "csv-link").get_attribute("href"),
                         server.url + "/table.csv?last=24h&every=5m")
        self.until(lambda: self.fetched("/api/events?last=24h"), "the events were not fetched for the range")

        # The events, newest first, filtered by animal and by kind.
        events = [e for e in server.json("/api/events?last=24h") if e["phase"] != "ongoing"]
        self.until(lambda: len(self.event_rows()) == min(len(events), 200), "not every event listed")
        self.assertEqual([row[:2] for row in self.event_rows()[:3]],
                         [[e["time"][11:19], "%s: %s %s" % ("clam %d" % e["clam"] if e["clam"] else "group", e["event"],
                                                            e["phase"])] for e in events[:-4:-1]])
        self.choose("filter-clam", "clam %d" % (closed + 1))
        rows = self.event_rows()
        self.assertEqual([row[1] for row in rows], ["clam %d: %s %s" % (e["clam"], e["event"], e["phase"])
                                                    for e in reversed(events) if e["clam"] == closed + 1])
        self.choose("filter-clam", "station / group")
        self.choose("filter-kind", "group alarm")
        rows = self.event_rows()
        self.assertEqual([row[1] for row in rows], ["group: group alarm end", "group: group alarm begin"])
        self.choose("filter-kind", "closure")
        self.assertEqual(self.event_rows(), [])
        self.assertEqual(self.text("events-note"), "No events in this range.")
        self.assertCleanLog()

    def test_group_alarm_comes_live_stays_latched_and_is_acknowledged(self):
        lines = self.simulate("--count", "3000", "--seed", "1", "--start", START, "--calm",
                              "--group-closure", "at=30m,for=10m,animals=10")
        alarms = [e for e in self.events_of(lines) if e["event"] == "group alarm"]
        begin, end = alarms
        self.append(lines[:begin["line"] - 1])
        server = self.serve()
        self.open(server)
        self.until_text("record-line", "line %d" % (begin["line"] - 1))
        self.assertEqual(self.text("group-text"), "Quiet")
        self.assertFalse(self.shown("latch"))

        # The line that completes the group closure brings the alarm to the page.
        started = time.monotonic()
        self.append(lines[begin["line"] - 1:begin["line"]])
        self.until(lambda: self.text("group-text").startswith("Alarm"), "no alarm", timeout=5)
        took = time.monotonic() - started
        print("the alarm on the page %.3f s after its line" % took, file=sys.stderr)
        self.assertLess(took, 2.0)
        animals = ", ".join(str(n) for n in begin["animals"])
        self.assertEqual(self.text("group-text"), "Alarm since %s" % clock(begin["start"]))
        self.assertTrue(self.text("group-detail").startswith("clams %s closed" % animals))
        self.until_text("latch-text", "Group alarm since %s (clams %s), still standing — not acknowledged"
                        % (clock(begin["start"]), animals))
        self.until(lambda: self.event_rows()[0][1] == "group: group alarm begin", "the alarm's event not listed first")

        # It clears, and stays latched until acknowledged.
        self.append(lines[begin["line"]:])
        self.until_text("group-text", "Quiet")
        latched = "Group alarm %s–%s (clams %s)" % (clock(end["start"]), clock(end["end"]), animals)
        self.until_text("latch-text", latched + " — not acknowledged")
        self.choose("filter-kind", "group alarm")
        streamed = self.event_rows()
        self.assertEqual(len(streamed), 2, streamed)

        # A wrong token: the server's refusal in words, nothing acknowledged.
        refusal = server.post_acknowledge("wrong-0123456789abcdef")
        self.assertEqual(refusal[0], 401)
        token = BROWSER.find_element(By.ID, "ack-token")
        token.send_keys("wrong-0123456789abcdef")
        BROWSER.find_element(By.CSS_SELECTOR, "#ack-form button").click()
        self.until(lambda: self.shown("ack-error"), "no error shown")
        self.assertEqual(self.text("ack-error"), "Not acknowledged: %s (401)" % refusal[1]["error"])
        self.assertEqual(self.text("latch-text"), latched + " — not acknowledged")

        token.clear()
        token.send_keys(TOKEN)
        BROWSER.find_element(By.CSS_SELECTOR, "#ack-form button").click()
        self.until(lambda: "acknowledged by" in self.text("latch-text"), "not acknowledged")
        acknowledged = server.json("/api/status")["latch"]["acknowledged"]
        self.assertEqual(acknowledged["by"], "ann")
        done = latched + " — acknowledged by ann at %s" % clock(acknowledged["at"])
        self.assertEqual(self.text("latch-text"), done)
        self.assertFalse(self.shown("ack-form"))
        self.assertFalse(self.shown("ack-error"))
        self.assertEqual(token.get_attribute("value"), "")
        self.assertEqual(BROWSER.execute_script("return [localStorage.length, sessionStorage.length]"), [0, 0])
        self.assertEqual(self.fetched(TOKEN), [])
        self.choose("filter-kind", "acknowledged")
        self.until(lambda: self.event_rows()[:1] and self.event_rows()[0][1].startswith("station: acknowledged")
                   and "by ann" in self.event_rows()[0][2], "the acknowledgement's event not listed")

        # After a reload: still acknowledged, and the events as the stream had listed them.
        BROWSER.refresh()
        self.until_text("latch-text", done)
        self.choose("filter-kind", "group alarm")
        self.until(lambda: self.event_rows() == streamed, "the events fetched differ from the streamed ones")
        self.assertCleanLog()

    def test_lost_connection_and_recovery(self):
        lines = self.simulate("--count", "700", "--seed", "2", "--start", START, "--calm")
        self.append(lines[:600])
        port = free_port()
        server = self.serve(port=port)
        self.open(server)
        self.until_text("record-line", "line 600")
        self.assertFalse(self.shown("lost"))

        server.stop()
        self.until(lambda: self.shown("lost"), "the lost connection not shown")
        self.assertEqual(self.text("lost"), "Connection to the station lost — trying again")
        self.assertTrue(self.shown("stale"))
        self.assertEqual(self.text("record-line"), "line 600")  # what was received stays

        # Back on the same port with lines that came meanwhile: the status and the events anew.
        self.append(lines[600:610])
        event_fetches = len(self.fetched("/api/events"))
        server.start()
        self.until(lambda: not self.shown("lost"), "the banner stayed", timeout=15)
        self.assertFalse(self.shown("stale"))
        self.until_text("record-line", "line 610")
        self.until(lambda: len(self.fetched("/api/events")) > event_fetches, "the events were not fetched again")
        self.until(lambda: len(self.fetched("/api/status")) >= 2, "the status was not fetched again")
        self.append(lines[610:611])
        self.until_text("record-line", "line 611")

    def test_markup_in_a_capture_is_shown_as_text(self):
        self.capture = "<b>station&amp;.txt"
        image, script = "<img src=x onerror=window.injected=1>", "<script>window.injected=2</script>"
        lines = self.simulate("--count", "11", "--seed", "3", "--start", START, "--calm")

        def marked(line, leading):
            return leading.encode() + line[line.index(b","):]

        # Records whose leading field is no date-time: the page shows the field itself.
        self.append([marked(line, image) for line in lines[:10]])
        server = self.serve()
        self.open(server)
        self.until_text("record-line", "line 10")
        for leading in (image, script):
            with self.subTest(leading=leading):
                if leading == script:
                    self.append([marked(lines[10], script)])
                self.until_text("record-time", leading)
                self.assertEqual(BROWSER.execute_script(
                    "return [window.injected, document.querySelectorAll('main img:not(#chart), main script').length]"),
                    [None, 0])
        self.assertEqual(self.text("capture"), "Capture <b>station&amp;.txt")
        self.assertEqual(BROWSER.find_elements(By.CSS_SELECTOR, "header b"), [])
        # Records without a time give no range: the server's reason is shown, as text.
        self.until(lambda: self.shown("chart-note"), "no word on the missing chart")
        self.assertEqual(self.text("chart-note"), "The chart could not be fetched: %s (400)"
                         % server.refusal("/report.svg?last=6h"))
        self.until_text("events-note", "The events could not be fetched: %s (400)" % server.refusal("/api/events?last=6h"))

    def test_group_states_in_words(self):
        flat = []
        for sensor in range(1, 17):
            flat += ["--flat-sensor", "sensor=%d,at=1m" % sensor]
        for state, expected, stale, simulated in (
                ("undetermined", "Undetermined", "3600", ["--count", "720"] + flat),
                ("no data", "No data since ", "3", ["--count", "30"])):
            with self.subTest(state=state):
                self.capture = state.replace(" ", "-") + ".txt"
                self.append(self.simulate("--seed", "4", "--start", START, "--calm", *simulated))
                server = self.serve(stale=stale)
                self.open(server)
                self.until(lambda: self.text("group-text").startswith(expected), "not %s" % state)
                group = server.json("/api/status")["group"]
                self.assertEqual(group["state"], state)
                if group["since"]:
                    self.assertEqual(self.text("group-text"), expected + clock(group["since"]))
                symbol = BROWSER.find_element(By.ID, "group-symbol").get_attribute("class")
                self.assertEqual(symbol, "sym sym-" + ("unknown" if state == "undetermined" else "nodata"))
                if state == "undetermined":
                    self.assertEqual({(t["health"], t["warned"]) for t in self.tiles()},
                                     {("Not healthy: flat sensor", True)})
                server.stop()

    def test_screenshots_at_desktop_and_phone_width(self):
        lines = self.simulate("--count", "2400", "--seed", "1", "--start", START, "--calm",
                              "--group-closure", "at=30m,for=10m,animals=10", "--flat-sensor", "sensor=13,at=5m")
        begin = [e for e in self.events_of(lines) if e["event"] == "group alarm"][0]
        self.append(lines[:begin["line"] + 60])
        server = self.serve()
        os.makedirs(ARTIFACTS, exist_ok=True)
        try:
            for name, width in (("page-desktop.png", 1280), ("page-phone.png", 390)):
                with self.subTest(width=width):
                    BROWSER.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600})
                    self.open(server)
                    self.until(lambda: self.text("group-text").startswith("Alarm since"), "no alarm")
                    self.until(lambda: BROWSER.execute_script("return arguments[0].naturalWidth",
                                                              BROWSER.find_element(By.ID, "chart")) > 0, "no chart")
                    # Nothing sticks out sideways: the page fits the width.
                    wide = BROWSER.execute_script("""
                        return [...document.querySelectorAll('body *')].filter((e) => e.getClientRects().length
                          && e.getBoundingClientRect().right > window.innerWidth + 0.5).map((e) => e.id || e.className)""")
                    self.assertEqual(wide, [])
                    height = BROWSER.execute_script("return document.documentElement.scrollHeight")
                    BROWSER.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
                    path = os.path.join(ARTIFACTS, name)
                    self.assertTrue(BROWSER.save_screenshot(path))
                    print("screenshot %s" % path, file=sys.stderr)
        finally:
            BROWSER.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main():
    global TOOL, CLAMSIM, ARTIFACTS
    args = sys.argv[1:]
    while args[:1] in (["--clamsim"], ["--artifacts"]):
        if args[0] == "--clamsim":
            CLAMSIM = os.path.abspath(args[1])
        else:
            ARTIFACTS = os.path.abspath(args[1])
        args = args[2:]
    TOOL = os.path.abspath(args[0])
    ARTIFACTS = ARTIFACTS or os.environ.get("CLAM_WEB_ARTIFACTS") or os.path.join(
        os.path.dirname(os.path.dirname(TOOL)), "artifacts", "web")
    unittest.main(argv=[sys.argv[0]] + args[1:], verbosity=2)


if __name__ == "__main__":
    main()
