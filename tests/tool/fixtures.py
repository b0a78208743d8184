"""Small captures whose events are known, written as the monitor writes them (CR CR LF)."""
import datetime
import os

START = datetime.datetime(2024, 5, 1, 8, 0, 0)
OPEN = 1500
CLOSED = 100
WATER = "12.50,45.10,9.20,-30.00,7.80,2.10,1.50"

CHANNEL_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "channels.tsv")


def channel_columns():
    """clamtool's column names of the 23 channels: "title [unit]" with the unit of the chart's
    value caption, "counts" for the clam sensors, the title alone without a unit."""
    columns = []
    with open(CHANNEL_TABLE, encoding="utf-8") as table:
        for row in table:
            if row.startswith("#") or not row.strip():
                continue
            fields = row.rstrip("\n").split("\t")
            title, caption = fields[0], fields[6]
            if title.startswith("Clam Sensor "):
                unit = "counts"
            else:
                unit = caption[len("Value("):-1] if caption.startswith("Value(") else ""
            columns.append("%s [%s]" % (title, unit) if unit else title)
    return columns


def moving(clam, t):
    """An open animal that moves: 1450 to 1550 counts, never flat, never still for long."""
    return OPEN + (t * 7 + clam * 13) % 101 - 50


def capture(seconds, gape=moving, line_end=b"\r\r\n", start=START, dated=True):
    """One record a second; gape(clam, t) gives clam 1..16's gape at second t (a number, or a text
    such as "ERR" for the field), None drops the record."""
    lines = []
    for t in range(seconds):
        gapes = [gape(clam, t) for clam in range(1, 17)]
        if gapes[0] is None:
            continue
        leading = (start + datetime.timedelta(seconds=t)).strftime("%Y-%m-%d %H:%M:%S") if dated else "rec"
        fields = [leading, WATER, str(t)] + [g if isinstance(g, str) else str(int(g)) for g in gapes]
        lines.append(",".join(fields).encode() + line_end)
    return b"".join(lines)


def at(t):
    """The table's and the events' time of second t."""
    return (START + datetime.timedelta(seconds=t)).strftime("%Y-%m-%dT%H:%M:%S")


def group_closure(clam, t):
    """Ten clams close at 2000 s and reopen at 2400 s; clam 16 reads 1200 flat from 2500 s to 3400 s;
    clam 15 gives 2600 at 2700 s; records stop from 3500 s to 3510 s."""
    if 3500 < t < 3510:
        return None
    if clam <= 10 and 2000 <= t < 2400:
        return CLOSED
    if clam == 16 and 2500 <= t < 3400:
        return 1200
    if clam == 15 and t == 2700:
        return 2600
    return moving(clam, t)
