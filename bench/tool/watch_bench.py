#!/usr/bin/env python3
"""Benchmarks of `clamtool watch` as the operator runs it, on a capture written line by line.

  watch_bench.py CLAMTOOL latency [LINES]   time from a line's LF reaching the capture to the event
                                            it causes being printed (median, worst)
  watch_bench.py CLAMTOOL cpu [SECONDS]     CPU share of one core at 1 and 20 records a second
  watch_bench.py CLAMTOOL memory            resident memory while a week of records (one a second)
                                            is fed at full speed

The latency is measured on the no-data alarm being cleared: with a short limit every line comes
after a silence, so each line causes one event. It is bounded by the watch's look at the file
every 100 ms.
"""
import os
import random
import select
import statistics
import subprocess
import sys
import tempfile
import time

RECORD = ("2024-05-01 12:00:00,12.5,0.45,8.1,2.2,7.6,3.4,1.2,{n},"
          "1800,1750,1820,1790,1805,1760,1810,1795,1780,1815,1770,1800,1790,1785,1810,1800\r\r\n")


def start(clamtool, capture, *options):
    return subprocess.Popen([clamtool, "watch", capture, *options], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def read_line(pipe, timeout):
    ready, _, _ = select.select([pipe], [], [], timeout)
    if not ready:
        return None
    data = b""
    while not data.endswith(b"\n"):
        chunk = os.read(pipe.fileno(), 1)
        if not chunk:
            return None
        data += chunk
    return data


def latency(clamtool, folder, lines):
    capture = os.path.join(folder, "test.txt")
    open(capture, "wb").close()
    watch = start(clamtool, capture, "--stale", "0.05", "--period", "0.01")
    samples = []
    with open(capture, "ab", buffering=0) as out:
        for n in range(lines):
            raised = read_line(watch.stdout, 5)      # the silence before the line
            assert raised and b"raised" in raised, raised
            time.sleep(random.uniform(0, 0.1))  # lines come at any moment between two looks
            before = time.monotonic()
            out.write(RECORD.format(n=n).encode())
            cleared = read_line(watch.stdout, 5)
            samples.append(time.monotonic() - before)
            assert cleared and b"cleared" in cleared, cleared
    watch.terminate()
    watch.wait()
    samples.sort()
    print(f"latency over {lines} lines: median {statistics.median(samples) * 1000:.1f} ms, "
          f"worst {samples[-1] * 1000:.1f} ms, 99th percentile {samples[int(len(samples) * 0.99)] * 1000:.1f} ms")


def cpu(clamtool, folder, seconds):
    for rate in (1, 20):
        capture = os.path.join(folder, f"cpu{rate}.txt")
        open(capture, "wb").close()
        watch = start(clamtool, capture)
        time.sleep(1)
        begin_cpu, begin = cpu_seconds(watch.pid), time.monotonic()
        with open(capture, "ab", buffering=0) as out:
            for n in range(seconds * rate):
                out.write(RECORD.format(n=n).encode())
                time.sleep(max(0.0, begin + (n + 1) / rate - time.monotonic()))
        used = cpu_seconds(watch.pid) - begin_cpu
        elapsed = time.monotonic() - begin
        watch.terminate()
        watch.wait()
        print(f"cpu at {rate} records/s over {elapsed:.0f} s: {used:.2f} s of CPU = {100 * used / elapsed:.3f} % of one core")


def memory(clamtool, folder):
    week = 7 * 24 * 3600
    capture = os.path.join(folder, "week.txt")
    open(capture, "wb").close()
    watch = start(clamtool, capture, "--stale", "3600")
    time.sleep(0.5)
    block = "".join(RECORD.format(n=n) for n in range(3600)).encode()
    samples = []
    with open(capture, "ab", buffering=0) as out:
        for hour in range(week // 3600):
            out.write(block)
            if hour % 24 == 23:
                time.sleep(0.3)  # let the watch catch up before sampling
                samples.append(resident_kib(watch.pid))
    watch.terminate()
    watch.wait()
    print("resident memory at the end of each simulated day (KiB): " + ", ".join(map(str, samples)))
    print(f"growth from day 1 to day 7: {samples[-1] - samples[0]} KiB ({os.path.getsize(capture) / 1e6:.0f} MB fed)")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    clamtool, what = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="watch-bench-") as folder:
        if what == "latency":
            latency(clamtool, folder, int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
        elif what == "cpu":
            cpu(clamtool, folder, int(sys.argv[3]) if len(sys.argv) > 3 else 60)
        elif what == "memory":
            memory(clamtool, folder)
        else:
            print(__doc__)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
