#!/usr/bin/env python3
"""Benchmark of `clamtool serve` under its viewers, on loopback:

  serve_bench.py CLAMTOOL CLAMSIM [--seconds 60] [--clients 200] [--rate 50] [--pace 10] [--hours 6]

A simulator capture holds HOURS of history (one record a second) when the server starts on it;
the bench then appends the next records, PACE a second, for SECONDS, so that the simulated time
runs PACE times as fast as the wall clock and a run of a minute sees clams closing and reopening,
a sensor going flat, a dead animal found stuck open and a group alarm raised (33 s in) and cleared
(45 s in). Meanwhile CLIENTS viewers follow /api/stream, and RATE requests a second of
/api/series?last=6h&every=1m go out at fixed times, each on a connection of its own, whatever the
answers take (open loop: a slow answer does not hold back the next request).

Figures: whether every viewer received every event, with the id and the object that the others
got and that serve printed on its standard output (--json rows); the delay from a line's append
to a viewer receiving its event (and its status), and to serve printing the row; the requests'
latency from their due time, and their errors; the server's CPU over the run as a share of one
core (utime + stime, and apart the commands it runs for the ranges: cutime + cstime) and its
resident memory (VmRSS sampled, VmHWM). Exit status 1 when a viewer
missed or got a different event, lost its stream, or a request failed; 2 for a bad command line.

The viewers run in a few processes of their own, the requests in another, so that reading 200
streams does not delay the requests' clocks nor the other way round.
"""
import argparse
import asyncio
import json
import multiprocessing
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter

from station_server import Server, die_with_parent, percentile

START = "2026-03-01 00:00:00"
SERIES = "/api/series?last=6h&every=1m"
VIEWER_PROCESSES = 4
CONNECT_TIMEOUT = 30  # s for the server to listen, to read the history and for every viewer to connect
REQUEST_TIMEOUT = 10  # s for one answer
SETTLE = 2  # s after the last line for its events to arrive


def spread(samples):
    """p50 / p99 / max in milliseconds."""
    if not samples:
        return "none"
    return "p50 {:.1f} ms, p99 {:.1f} ms, max {:.1f} ms".format(
        percentile(samples, 0.5) * 1000, percentile(samples, 0.99) * 1000, max(samples) * 1000)


# HTTP/1.1 on asyncio streams, as much of it as the server's answers need.

async def read_head(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name:
            headers[name.strip().lower()] = value.strip()
    return status, headers


async def body_chunks(reader, headers):
    if headers.get("transfer-encoding", "").lower() == "chunked":
        while True:
            size = int((await reader.readline()).split(b";")[0], 16)
            if size == 0:
                return
            data = await reader.readexactly(size)
            await reader.readexactly(2)
            yield data
    elif "content-length" in headers:
        yield await reader.readexactly(int(headers["content-length"]))
    else:
        while chunk := await reader.read(65536):
            yield chunk


def request_bytes(host, port, path, *extra):
    return "".join([f"GET {path} HTTP/1.1\r\n", f"Host: {host}:{port}\r\n", *(h + "\r\n" for h in extra),
                    "\r\n"]).encode()


# The viewers: each follows /api/stream as a page does, and keeps its events with their arrival.

class Viewer:
    STATUS_LINE = re.compile(rb'"record"\s*:\s*\{[^{}]*?"line"\s*:\s*(\d+)')

    def __init__(self):
        self.ready = asyncio.Event()
        self.error = None
        self.events = []  # (id, data, monotonic time of arrival)
        self.statuses = []  # (the status's record line or None, arrival)
        self.others = {}  # messages of any other kind ("missed": events the server no longer had)

    async def follow(self, host, port):
        writer = None
        try:
            reader, writer = await asyncio.open_connection(host, port)
            writer.write(request_bytes(host, port, "/api/stream", "Accept: text/event-stream",
                                       "Cache-Control: no-cache"))
            status, headers = await read_head(reader)
            if status != 200 or not headers.get("content-type", "").startswith("text/event-stream"):
                self.error = f"/api/stream answered {status} {headers.get('content-type')}"
                return
            message, rest = {}, b""
            async for chunk in body_chunks(reader, headers):
                now = time.monotonic()
                lines = (rest + chunk).split(b"\n")
                rest = lines.pop()
                for line in lines:
                    line = line.rstrip(b"\r")
                    if not line:
                        self.dispatch(message, now)
                        message = {}
                    elif not line.startswith(b":"):  # a comment is the heartbeat
                        field, _, value = line.partition(b":")
                        value = value[1:] if value.startswith(b" ") else value
                        if field == b"data" and b"data" in message:
                            value = message[b"data"] + b"\n" + value
                        message[field] = value
            self.error = "the stream ended"
        except asyncio.CancelledError:
            raise
        except Exception as error:  # every failure is a finding of the run
            self.error = f"{type(error).__name__}: {error}"
        finally:
            self.ready.set()
            if writer:
                writer.close()

    def dispatch(self, message, now):
        if b"data" not in message:  # such as the "retry:" alone: no message, as a browser sees it
            return
        kind = message.get(b"event", b"message")
        data = message.get(b"data", b"")
        if kind == b"status":
            found = self.STATUS_LINE.search(data)
            self.statuses.append((int(found.group(1)) if found else None, now))
            self.ready.set()
        elif kind == b"event":
            self.events.append((message.get(b"id", b"").decode(), data.decode(), now))
        else:
            self.others[kind.decode()] = self.others.get(kind.decode(), 0) + 1


async def follow_streams(host, port, count, pipe):
    viewers = [Viewer() for _ in range(count)]
    tasks = [asyncio.create_task(viewer.follow(host, port)) for viewer in viewers]
    try:
        await asyncio.wait_for(asyncio.gather(*(viewer.ready.wait() for viewer in viewers)), CONNECT_TIMEOUT)
    except asyncio.TimeoutError:
        pass
    pipe.send([viewer.error or (None if viewer.statuses else "no status within the connect time")
               for viewer in viewers])
    stop = asyncio.Event()
    asyncio.get_running_loop().add_reader(pipe.fileno(), stop.set)
    await stop.wait()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    pipe.recv()
    pipe.send([{"error": v.error, "events": v.events, "statuses": v.statuses, "others": v.others} for v in viewers])


def viewers_process(host, port, count, pipe):
    die_with_parent()
    asyncio.run(follow_streams(host, port, count, pipe))


# The requests: open loop, one connection each.

async def one_request(host, port, due):
    started = time.monotonic()
    size, error, status = 0, None, None
    writer = None
    try:
        async def exchange():
            nonlocal writer
            reader, writer = await asyncio.open_connection(host, port)
            writer.write(request_bytes(host, port, SERIES, "Connection: close"))
            status, headers = await read_head(reader)
            return status, b"".join([chunk async for chunk in body_chunks(reader, headers)])
        status, body = await asyncio.wait_for(exchange(), REQUEST_TIMEOUT)
        finished = time.monotonic()
        size = len(body)
        if status != 200:
            error = f"status {status}"
        else:
            series = json.loads(body)
            columns, rows = series["columns"], series["rows"]
            if not rows or any(len(row) != len(columns) for row in rows):
                error = f"{len(rows)} rows, not all of the {len(columns)} columns"
    except asyncio.TimeoutError:
        finished, error = time.monotonic(), f"no answer within {REQUEST_TIMEOUT} s"
    except Exception as failure:
        finished, error = time.monotonic(), f"{type(failure).__name__}: {failure}"
    finally:
        if writer:
            writer.close()
    return {"due": due, "late": started - due, "latency": finished - due, "size": size, "error": error}


async def requests_at_rate(host, port, rate, seconds, begin):
    tasks = []
    for n in range(int(seconds * rate)):
        due = begin + n / rate
        await asyncio.sleep(max(0.0, due - time.monotonic()))
        tasks.append(asyncio.create_task(one_request(host, port, due)))
    return await asyncio.gather(*tasks)


def requests_process(host, port, rate, seconds, begin, pipe):
    die_with_parent()
    pipe.send(asyncio.run(requests_at_rate(host, port, rate, seconds, begin)))


def sample_memory(server, until, samples):
    while not until.wait(0.1):
        try:
            samples.append((server.status("VmRSS"), server.status("Threads")))
        except OSError:
            return


def make_capture(clamsim, folder, history, appended):
    source = os.path.join(folder, "simulated.txt")
    # Offsets from the end of the history: the events fall within the first minute at 10 lines a second.
    subprocess.run([clamsim, "--write", source, "--count", str(history + appended), "--seed", "7",
                    "--start", START,
                    "--group-closure", f"at={history + 30},for=360,animals=10",
                    "--flat-sensor", f"sensor=3,at={history - 300}",
                    "--dead-animal", f"sensor=5,at={history - 7000}"],
                   check=True, stderr=subprocess.DEVNULL)
    with open(source, "rb") as data:
        lines = data.read().split(b"\n")[:-1]
    os.remove(source)
    return [line + b"\n" for line in lines]


def judge_events(server, viewer_results, history, begin):
    """Compares every viewer's events with serve's rows and with one another; returns the report
    lines, whether every viewer got every event, and each viewer's events with their arrival."""
    def during_run(event, at):
        line = event.get("line")
        return line > history if line is not None else at >= begin

    key = lambda event: json.dumps(event, sort_keys=True)
    rows = []
    for at, text in server.rows:
        try:
            row = json.loads(text)
        except ValueError:
            continue
        if during_run(row, at):
            rows.append(row)
    expected = Counter(map(key, rows))
    by_id, received = {}, []
    complete = missed = extra = disagreeing = out_of_order = earlier = 0
    for viewer in viewer_results:
        mine = []
        for ident, data, at in viewer["events"]:
            event = json.loads(data)
            if during_run(event, at):
                mine.append((ident, event, at))
            else:
                earlier += 1
        idents = [ident for ident, _, _ in mine]
        ordered = all(a.isdigit() and b.isdigit() and int(a) < int(b) for a, b in zip(idents, idents[1:]))
        out_of_order += not ordered
        got = Counter(key(event) for _, event, _ in mine)
        missed += sum((expected - got).values())
        extra += sum((got - expected).values())
        complete += ordered and [event for _, event, _ in mine] == rows
        for ident, event, _ in mine:
            disagreeing += by_id.setdefault(ident, event) != event
        received.append(mine)
    idents = sorted(by_id, key=lambda ident: int(ident) if ident.isdigit() else -1)
    unlike_rows = [(ident, row) for ident, row in zip(idents, rows) if by_id[ident] != row]
    report = [
        f"events: serve printed {len(rows)} rows for the appended lines; the viewers got {len(idents)} ids",
        f"  viewers with every event, in order: {complete} of {len(received)}; deliveries missed {missed}, "
        f"extra {extra}",
        f"  events unlike another viewer's of the same id: {disagreeing}; viewers with ids out of order: "
        f"{out_of_order}; ids unlike serve's row in the same place: {len(unlike_rows)}",
        f"  events of the history before the run: {earlier}",
    ]
    for ident, row in unlike_rows[:1]:
        report.append(f"  first unlike: id {ident}: stream {key(by_id[ident])}, stdout {key(row)}")
    ok = bool(rows) and complete == len(received) and not disagreeing and len(idents) == len(rows) \
        and not unlike_rows
    return report, ok, received


def run(args, folder):
    history, appended = args.hours * 3600, int(args.seconds * args.pace)
    lines = make_capture(args.clamsim, folder, history, appended)
    capture = os.path.join(folder, "test.txt")
    with open(capture, "wb") as out:
        out.writelines(lines[:history])
    # No station "no data" while the viewers connect: the bench's own setup is no silence of the station.
    server = Server(args.clamtool, capture, "--json", "--stale", "600")
    workers = []
    try:
        server.wait_listening(CONNECT_TIMEOUT)
        server.wait_for_line(history, CONNECT_TIMEOUT)
        host, _, port = server.url.removeprefix("http://").rpartition(":")
        port = int(port)

        context = multiprocessing.get_context("spawn")
        shares = [args.clients // VIEWER_PROCESSES + (n < args.clients % VIEWER_PROCESSES)
                  for n in range(min(VIEWER_PROCESSES, args.clients))]
        for share in shares:
            mine, theirs = context.Pipe()
            process = context.Process(target=viewers_process, args=(host, port, share, theirs), daemon=True)
            process.start()
            workers.append((process, mine))
        connect_errors = []
        for process, pipe in workers:
            if not pipe.poll(CONNECT_TIMEOUT + 5):
                raise RuntimeError("a viewers' process did not report its connections")
            connect_errors += [error for error in pipe.recv() if error]

        begin = time.monotonic() + 1.5  # the requests' process starting meanwhile
        requests_pipe, theirs = context.Pipe()
        loader = context.Process(target=requests_process,
                                 args=(host, port, args.rate, args.seconds, begin, theirs), daemon=True)
        loader.start()
        workers.append((loader, requests_pipe))
        memory, stop_sampling = [], threading.Event()
        sampler = threading.Thread(target=sample_memory, args=(server, stop_sampling, memory), daemon=True)
        sampler.start()
        appended_at = {}
        time.sleep(max(0.0, begin - time.monotonic()))
        cpu_before, switches_before, clock_before = server.cpu_seconds(), server.switches(), time.monotonic()
        with open(capture, "ab", buffering=0) as out:
            for n in range(appended):
                time.sleep(max(0.0, begin + n / args.pace - time.monotonic()))
                appended_at[history + 1 + n] = time.monotonic()
                out.write(lines[history + n])
        time.sleep(max(0.0, begin + args.seconds - time.monotonic()))
        cpu_after, switches_after, elapsed = server.cpu_seconds(), server.switches(), time.monotonic() - clock_before
        if not requests_pipe.poll(REQUEST_TIMEOUT + 10):
            raise RuntimeError("the requests did not finish")
        answers = requests_pipe.recv()
        time.sleep(max(0.0, appended_at[history + appended] + SETTLE - time.monotonic()))
        viewer_results = []
        for process, pipe in workers[:-1]:
            pipe.send("stop")
        for process, pipe in workers[:-1]:
            if not pipe.poll(30):
                raise RuntimeError("a viewers' process did not hand in its results")
            viewer_results += pipe.recv()
        stop_sampling.set()
        sampler.join()
        peak_rss = max((rss for rss, _ in memory), default=0)
        peak_threads = max((threads for _, threads in memory), default=0)
        hwm = server.status("VmHWM")
        if server.process.poll() is not None:
            raise RuntimeError(f"serve ended during the run, exit status {server.process.returncode}: "
                               + server.last_words())
    finally:
        server.stop()
        for process, _ in workers:
            process.join(5)
            if process.is_alive():
                process.kill()
                process.join()

    event_report, events_ok, received = judge_events(server, viewer_results, history, begin)
    lost = [v["error"] for v in viewer_results if v["error"]]
    delays = [at - appended_at[event["line"]] for mine in received for _, event, at in mine
              if event.get("line") in appended_at]
    row_delays = [at - appended_at[json.loads(text)["line"]] for at, text in server.rows
                  if text.startswith("{") and json.loads(text).get("line") in appended_at]
    status_delays = [at - appended_at[line] for v in viewer_results for line, at in v["statuses"]
                     if line in appended_at]
    statuses = [len(v["statuses"]) for v in viewer_results]
    others = Counter()
    for viewer in viewer_results:
        others.update(viewer["others"])
    failed = [a for a in answers if a["error"]]
    good = [a["latency"] for a in answers if not a["error"]]
    kinds = {}
    for answer in failed:
        kinds[answer["error"]] = kinds.get(answer["error"], 0) + 1

    print(f"serve bench: {args.clients} viewers of /api/stream, {args.rate} requests/s of {SERIES}, "
          f"{appended} lines appended at {args.pace:g}/s onto {history} of history, over {elapsed:.1f} s")
    print(f"viewers: {args.clients - len(connect_errors)} connected; streams lost or refused: {len(lost)}"
          + (f" (first: {lost[0]})" if lost else ""))
    for line in event_report:
        print(line)
    print(f"event delay, line appended to viewer receiving it ({len(delays)} deliveries): {spread(delays)}")
    print(f"event delay, line appended to serve's stdout row ({len(row_delays)} rows): {spread(row_delays)}")
    print(f"status messages per viewer: min {min(statuses, default=0)}, max {max(statuses, default=0)}; "
          f"delay from the line they show: {spread(status_delays)}")
    print("other messages on the streams: " + (", ".join(f"{count} x {kind}" for kind, count in others.items())
                                                  or "none"))
    print(f"requests: {len(answers)} sent, {len(good)} answered 200 with a whole series, {len(failed)} errors"
          + "".join(f"; {count} x {kind}" for kind, count in sorted(kinds.items())))
    print(f"  latency from the due time: {spread(good)}; answer size {percentile([a['size'] for a in answers], 0.5) / 1024:.0f} KiB; "
          f"latest start after the due time {max((a['late'] for a in answers), default=0) * 1000:.1f} ms")
    own, children = (after - before for after, before in zip(cpu_after, cpu_before))
    print(f"server CPU over {elapsed:.1f} s, in % of one core: {100 * own / elapsed:.1f} % itself ({own:.2f} s), "
          f"{100 * children / elapsed:.1f} % in the commands it ran for the ranges ({children:.2f} s)")
    voluntary, forced = (after - before for after, before in zip(switches_after, switches_before))
    print(f"server threads' context switches: {voluntary / elapsed:.0f}/s waits, {forced / elapsed:.0f}/s preempted")
    print(f"server memory: VmRSS peak {peak_rss / 1024:.1f} MiB (sampled every 0.1 s), VmHWM {hwm / 1024:.1f} MiB; "
          f"threads at most {peak_threads}")
    return 0 if events_ok and not others and not lost and not connect_errors and not failed else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("clamtool")
    parser.add_argument("clamsim")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--rate", type=float, default=50, help="requests a second")
    parser.add_argument("--pace", type=float, default=10, help="lines appended a second")
    parser.add_argument("--hours", type=int, default=6, help="history in the capture at the start")
    args = parser.parse_args()
    if args.seconds <= 0 or args.clients < 1 or args.rate <= 0 or args.pace <= 0 or args.hours < 2:
        parser.error("--seconds, --rate and --pace above 0, --clients at least 1, --hours at least 2")
    # A stop request ends the run through its clean-up, as an exception does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory(prefix="serve-bench-") as folder:
        try:
            return run(args, folder)
        except (RuntimeError, OSError) as error:
            print(f"serve bench: {error}", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
