#!/usr/bin/env python3
"""Benchmarks of `clamtool watch` as the operator runs it, on a capture written line by line.

  watch_bench.py CLAMTOOL latency [LINES]   time from a line's LF reaching the capture to the event
                                            it causes being printed (median, 99th
                                            percentile, worst)
  watch_bench.py CLAMTOOL idle [SECONDS]    wake-ups of the watch (its threads' voluntary context
                                            switches) while nothing arrives, default 60 s
  watch_bench.py CLAMTOOL cpu [SECONDS]     CPU share of one core at 1 and 20 records a second
  watch_bench.py CLAMTOOL memory [CLAMSIM]  resident memory while a week of records (one a second)
                                            is fed at full speed; with CLAMSIM, the simulator's
                                            records (clams opening and closing, stress closures)

The latency is measured on the no-data alarm being cleared: with a short limit every line comes
after a silence, so each line causes one event. The wake-ups are counted from outside, in
/proc/PID/task/*/status, over a capture that holds records and then stays still, with a no-data
limit longer than the spell.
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


def start(clamtool, capture, *options, read=False):
    # What is not read goes nowhere: a full pipe would hold the watch up.
    return subprocess.Popen([clamtool, "watch", capture, *options],
                            stdout=subprocess.PIPE if read else subprocess.DEVNULL,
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


def wakeups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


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
    watch = start(clamtool, capture, "--json", "--stale", "0.05", "--period", "0.01", read=True)
    samples = []

    def wait_for(phase):
        while True:
            line = read_line(watch.stdout, 5)
            assert line, "the watch printed nothing"
            if b'"event":"no data","phase":"' + phase in line:
                return

    with open(capture, "ab", buffering=0) as out:
        for n in range(lines):
            wait_for(b"begin")  # the silence before the line
            time.sleep(random.uniform(0, 0.1))  # lines come at any moment
            before = time.monotonic()
            out.write(RECORD.format(n=n).encode())
            wait_for(b"end")
            samples.append(time.monotonic() - before)
    watch.terminate()
    watch.wait()
    samples.sort()
    print(f"latency over {lines} lines: median {statistics.median(samples) * 1000:.1f} ms, "
          f"99th percentile {samples[int(len(samples) * 0.99)] * 1000:.1f} ms, worst {samples[-1] * 1000:.1f} ms")


def idle(clamtool, folder, seconds):
    capture = os.path.join(folder, "idle.txt")
    with open(capture, "wb") as out:
        out.write("".join(RECORD.format(n=n) for n in range(100)).encode())
    watch = start(clamtool, capture, "--stale", str(seconds + 60))
    time.sleep(1)
    before = wakeups(watch.pid)
    time.sleep(seconds)
    woke = wakeups(watch.pid) - before
    watch.terminate()
    watch.wait()
    print(f"wake-ups over {seconds} s without data: {woke} ({woke / seconds:.2f} a second)")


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


def hours_of_records(clamsim, folder, week):
    if not clamsim:
        block = "".join(RECORD.format(n=n) for n in range(3600)).encode()
        return [block] * (week // 3600)
    source = os.path.join(folder, "simulated.txt")
    subprocess.run([clamsim, "--write", source, "--count", str(week), "--seed", "11",
                    "--start", "2026-03-01 00:00:00"], check=True, stderr=subprocess.DEVNULL)
    with open(source, "rb") as data:
        lines = data.read().split(b"\n")
    return [b"\n".join(lines[i:i + 3600]) + b"\n" for i in range(0, week, 3600)]


def memory(clamtool, folder, clamsim):
    week = 7 * 24 * 3600
    hours = hours_of_records(clamsim, folder, week)
    capture = os.path.join(folder, "week.txt")
    open(capture, "wb").close()
    watch = start(clamtool, capture, "--stale", "3600")
    time.sleep(0.5)
    samples = []
    with open(capture, "ab", buffering=0) as out:
        for hour, block in enumerate(hours):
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
        elif what == "idle":
            idle(clamtool, folder, int(sys.argv[3]) if len(sys.argv) > 3 else 60)
        elif what == "cpu":
            cpu(clamtool, folder, int(sys.argv[3]) if len(sys.argv) > 3 else 60)
        elif what == "memory":
            memory(clamtool, folder, sys.argv[3] if len(sys.argv) > 3 else None)
        else:
            print(__doc__)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
