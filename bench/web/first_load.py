#!/usr/bin/python3
"""The station page's first load, in headless Chromium, from `clamtool serve` on a week's store:

  first_load.py CLAMTOOL CLAMSIM [--loads 10] [--days 7] [--selector CSS]

The store holds DAYS of simulator records, one a second (`clamsim --write`, `clamtool import
--db`); serve runs on it (`--db`) following a small live capture that grows by a record a second.
Each load is a browser of its own, with a fresh profile and its cache disabled, that opens `/`:
its navigation timing (responseStart, domContentLoaded, load, from the navigation's start) and the
time until the page shows the group's state: when the element of --selector (the page's
#group-text) first holds text other than the document's own placeholder, seen by a mutation
observer that the browser installs before the page's scripts; with an empty selector, the load
plus the time a fetch of /api/status takes once loaded (the page's status cannot come sooner).
Goal: the status shown within 300 ms at every load.

Then the routes on that store: /api/status, /api/events?last=24h, /api/series?last=6h&every=1m
and /report.svg?last=6h, each the median of 5 requests on connections of their own (Python's
http.client, the whole answer read), asked right after a new record of the live capture, when the
server makes the answer afresh (it runs the command), and asked again at once, when it gives the
answer it kept; beside them the same command run by the bench on the store, its output read whole
through a pipe as the server reads it, so that what the server adds shows.

Exit status 1 when a load or a request fails, 2 for a bad command line; a missed goal is reported,
not an error. Debian's chromium, chromium-driver and python3-selenium (scripts/setup installs
them); the browser's own background traffic (updates, sync, hints) is switched off.
"""
import argparse
import contextlib
import datetime
import http.client
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service

from station_server import Server

START = "2026-03-01 00:00:00"
LIVE_LINES = 60  # in the live capture when serve starts
GOAL_MS = 300
# Each range route with the command that answers it and the span it covers, back from the last record.
ROUTES = [("/api/status", None, 0), ("/api/events?last=24h", ["events", "--json"], 86400),
          ("/api/series?last=6h&every=1m", ["table", "--every=1m"], 21600),
          ("/report.svg?last=6h", ["report", "-o", "-"], 21600)]
CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
    "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-domain-reliability",
    "--disable-features=OptimizationHints,MediaRouter,Translate", "--window-size=1280,900",
]
# Installed before the page's scripts: notes when the selected element first holds text other than
# what the document gave it (a placeholder such as "Loading…"), taken when the parsing ends and
# before any deferred script runs.
WATCH_ELEMENT = """(() => {
  const selector = %s;
  let placeholder = null;
  window.benchShown = null;
  const look = () => {
    const element = document.querySelector(selector);
    const text = element ? element.textContent.trim() : '';
    if (placeholder !== null && window.benchShown === null && text && text !== placeholder) {
      window.benchShown = performance.now();
      observer.disconnect();
    }
  };
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive') return;
    const element = document.querySelector(selector);
    placeholder = element ? element.textContent.trim() : '';
    look();
  });
  const observer = new MutationObserver(look);
  observer.observe(document, {childList: true, subtree: true, characterData: true});
})();"""
WAIT_SHOWN = """const done = arguments[arguments.length - 1];
const until = performance.now() + 10000;
(function poll() {
  if (window.benchShown !== null || performance.now() > until) done(window.benchShown);
  else setTimeout(poll, 5);
})();"""
FETCH_STATUS = """const done = arguments[arguments.length - 1];
const begin = performance.now();
fetch('/api/status', {cache: 'no-store'}).then(answer => answer.json())
  .then(() => done(performance.now() - begin), error => done(String(error)));"""
NAVIGATION = """const n = performance.getEntriesByType('navigation')[0];
const resources = performance.getEntriesByType('resource');
return {responseStart: n.responseStart, domContentLoaded: n.domContentLoadedEventEnd, load: n.loadEventEnd,
        resources: resources.length, bytes: n.transferSize + resources.reduce((s, r) => s + r.transferSize, 0)};"""


def figures(samples):
    return statistics.median(samples), min(samples), max(samples)


def timed(command, **kwargs):
    before = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - before


def make_store(clamtool, clamsim, folder, days):
    week, store = os.path.join(folder, "week.txt"), os.path.join(folder, "station.db")
    simulated = timed([clamsim, "--write", week, "--count", str(days * 86400), "--seed", "3", "--start", START],
                      stderr=subprocess.DEVNULL)
    imported = timed([clamtool, "import", week, "--db", store], stderr=subprocess.DEVNULL)
    os.remove(week)  # the store keeps its bytes
    size = sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)
               if name.startswith("station.db"))
    print(f"store: {days * 86400} records ({days} day{'s' if days != 1 else ''}, one a second): "
          f"simulated in {simulated:.1f} s, imported in {imported:.1f} s, {size / 1e6:.0f} MB")
    return store


def live_capture(clamsim, folder, days):
    """The capture serve follows: records from the store's end on, the first LIVE_LINES written now,
    the others appended a second apart by the thread returned (stopped through the event)."""
    source, capture = os.path.join(folder, "live-source.txt"), os.path.join(folder, "live", "test.txt")
    os.mkdir(os.path.dirname(capture))
    start = (datetime.datetime.fromisoformat(START) + datetime.timedelta(days=days)).isoformat(" ")
    subprocess.run([clamsim, "--write", source, "--count", "3600", "--seed", "4", "--start", start],
                   check=True, stderr=subprocess.DEVNULL)
    with open(source, "rb") as data:
        lines = data.read().split(b"\n")[:-1]
    with open(capture, "wb") as out:
        out.writelines(line + b"\n" for line in lines[:LIVE_LINES])
    stop = threading.Event()

    def append():
        with open(capture, "ab", buffering=0) as out:
            for line in lines[LIVE_LINES:]:
                if stop.wait(1):
                    return
                out.write(line + b"\n")

    feeder = threading.Thread(target=append, daemon=True)
    return capture, feeder, stop


class StopRequests:
    """SIGTERM and SIGINT end the run through its clean-up, as an exception does; while a browser
    starts or ends they wait (one stopped half-way would be left running, unknown to the
    clean-up). Python runs the handler in the main thread, whichever thread the signal hit."""
    held = 0
    pending = False

    @classmethod
    def arrived(cls, *_):
        if cls.held:
            cls.pending = True
        else:
            sys.exit(1)


@contextlib.contextmanager
def stop_requests_held():
    StopRequests.held += 1
    try:
        yield
    finally:
        StopRequests.held -= 1
        if StopRequests.pending and not StopRequests.held:
            sys.exit(1)


def running(pid):
    """The process's parent while it runs (not yet ended, nor a zombie), else None."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] in "ZX" else int(fields[1])


def descendants(pid):
    parents = {int(entry): running(entry) for entry in os.listdir("/proc") if entry.isdigit()}
    family, grown = {pid}, True
    while grown:
        more = {child for child, parent in parents.items() if parent in family} - family
        family |= more
        grown = bool(more)
    return family


def quit_browser(driver, timeout=10):
    """Ends the browser and its driver, and waits until every process of theirs has gone: one still
    shutting down writes into its profile after the profile's folder would be removed."""
    family = descendants(driver.service.process.pid)
    driver.quit()
    deadline = time.monotonic() + timeout
    for pid in family:
        while running(pid) is not None and time.monotonic() < deadline:
            time.sleep(0.02)
        if running(pid) is not None:
            os.kill(pid, signal.SIGKILL)


def chromium(folder, n, started):
    """A browser with a profile of its own, put in `started` as soon as it runs."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in CHROMIUM_FLAGS + [f"--user-data-dir={os.path.join(folder, f'profile-{n}')}"]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    with stop_requests_held():
        started.append(webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options))
    driver = started[-1]
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(15)
    return driver


def load_page(url, folder, n, selector):
    started = []
    try:
        driver = chromium(folder, n, started)
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        if selector:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": WATCH_ELEMENT % json.dumps(selector)})
        driver.get(url + "/")
        timing = driver.execute_script(NAVIGATION)
        if selector:
            timing["shown"] = driver.execute_async_script(WAIT_SHOWN)
            if timing["shown"] is None:
                raise RuntimeError(f"{selector} held no text within 10 s of the load")
        else:
            fetched = driver.execute_async_script(FETCH_STATUS)
            if isinstance(fetched, str):
                raise RuntimeError(f"fetching /api/status from the page: {fetched}")
            timing["shown"] = timing["load"] + fetched
        timing["complaints"] = [entry["message"] for entry in driver.get_log("browser")
                                if entry["level"] in ("SEVERE", "WARNING")]
        return timing
    finally:
        with stop_requests_held():
            for browser in started:
                quit_browser(browser)


def timed_get(url, route):
    """Seconds until the whole answer is in, on a connection of its own; its status and size."""
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    try:
        before = time.monotonic()
        connection.request("GET", route)
        answer = connection.getresponse()
        body = answer.read()
        return time.monotonic() - before, answer.status, len(body)
    finally:
        connection.close()


def next_record(url, timeout=10):
    """Waits for the live capture's next record: the server's kept range answers are then out of date."""
    first = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with urllib.request.urlopen(url + "/api/status", timeout=5) as answer:
            line = (json.load(answer).get("record") or {}).get("line")
        if first is None:
            first = line
        elif line != first:
            return
        time.sleep(0.01)
    raise RuntimeError(f"no new record in the live capture within {timeout} s")


def time_route(url, route, times=5):
    """The route's times made afresh (each right after a new record) and kept (asked again at once)."""
    fresh, kept, statuses, size = [], [], set(), 0
    for _ in range(times):
        next_record(url)
        seconds, status, size = timed_get(url, route)
        fresh.append(seconds)
        statuses.add(status)
        seconds, status, _ = timed_get(url, route)
        kept.append(seconds)
        statuses.add(status)
    return fresh, kept, statuses, size


def time_command(clamtool, url, store, command, span, times=5):
    """The range's command as the server runs it for the range that ends at the last record."""
    with urllib.request.urlopen(url + "/api/status", timeout=5) as answer:
        last = datetime.datetime.fromisoformat(json.load(answer)["record"]["time"])
    seconds = []
    for _ in range(times):
        before = time.monotonic()
        subprocess.run([clamtool, *command, f"--from={(last - datetime.timedelta(seconds=span)).isoformat()}",
                        f"--to={(last + datetime.timedelta(seconds=1)).isoformat()}", f"--db={store}"],
                       check=True, capture_output=True)
        seconds.append(time.monotonic() - before)
    return seconds


def run(args, folder):
    store = make_store(args.clamtool, args.clamsim, folder, args.days)
    capture, feeder, stop_feeding = live_capture(args.clamsim, folder, args.days)
    server = Server(args.clamtool, capture, "--db", store)
    failed = False
    try:
        listening = server.wait_listening(60)
        ready = server.wait_for_line(LIVE_LINES, 60)
        feeder.start()
        print(f"serve --db on it: listening after {listening * 1000:.0f} ms, the live capture read after "
              f"{ready * 1000:.0f} ms")
        loads = []
        for n in range(args.loads):
            try:
                timing = load_page(server.url, folder, n, args.selector)
            except (RuntimeError, WebDriverException) as error:
                print(f"load {n + 1}: failed: {str(error).splitlines()[0]}")
                failed = True
                continue
            loads.append(timing)
            print(f"load {n + 1}: responseStart {timing['responseStart']:.1f} ms, domContentLoaded "
                  f"{timing['domContentLoaded']:.1f} ms, load {timing['load']:.1f} ms, status shown "
                  f"{timing['shown']:.1f} ms ({timing['resources']} resources, {timing['bytes'] / 1024:.0f} KiB)")
            for complaint in timing["complaints"][:3]:
                print(f"  console: {complaint}")
        measure = f"{args.selector} holding text" if args.selector else "load + a fetch of /api/status"
        if loads:
            print(f"first load over {len(loads)} fresh browsers (median / worst):")
            for name in ("responseStart", "domContentLoaded", "load", "shown"):
                values = [timing[name] for timing in loads]
                print(f"  {name + ' (' + measure + ')' if name == 'shown' else name:<50} "
                      f"{statistics.median(values):7.1f} ms  {max(values):7.1f} ms")
            worst = max(timing["shown"] for timing in loads)
            print(f"  goal, the status shown under {GOAL_MS} ms at every load: "
                  f"{'met' if worst < GOAL_MS else 'MISSED'} (worst {worst:.0f} ms)")
        print(f"routes on the {args.days}-day store, median / fastest / slowest of 5 in ms: right after a new "
              f"record (the answer made afresh), asked again at once (the answer kept), the command alone:")
        for route, command, span in ROUTES:
            fresh, kept, statuses, size = time_route(server.url, route)
            failed |= statuses != {200}
            alone = ""
            if command:
                alone = "; command alone " + "/".join(
                    f"{v * 1000:.1f}" for v in figures(time_command(args.clamtool, server.url, store, command, span)))
            print(f"  {route:<30} afresh {'/'.join(f'{v * 1000:.1f}' for v in figures(fresh))}, "
                  f"kept {'/'.join(f'{v * 1000:.1f}' for v in figures(kept))}{alone}; "
                  f"status {', '.join(map(str, sorted(statuses)))}, {size / 1024:.0f} KiB")
        if server.process.poll() is not None:
            raise RuntimeError(f"serve ended, exit status {server.process.returncode}: {server.last_words()}")
    finally:
        stop_feeding.set()
        if feeder.is_alive():
            feeder.join()
        server.stop()
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("clamtool")
    parser.add_argument("clamsim")
    parser.add_argument("--loads", type=int, default=10, help="page loads, each in a fresh browser")
    parser.add_argument("--days", type=int, default=7, help="history in the store")
    parser.add_argument("--selector", default="#group-text",
                        help="CSS selector of the element that shows the group's state (default %(default)s); "
                             "empty: the load plus a fetch of /api/status")
    args = parser.parse_args()
    if args.loads < 1 or args.days < 1:
        parser.error("--loads and --days at least 1")
    signal.signal(signal.SIGTERM, StopRequests.arrived)
    signal.signal(signal.SIGINT, StopRequests.arrived)
    with tempfile.TemporaryDirectory(prefix="first-load-") as folder:
        try:
            return run(args, folder)
        except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
            print(f"first load: {error}", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
