"""The table conversion done with pandas, for comparison with clamtool table: read the capture's
records with read_csv, give them ISO times, line numbers and the channels' column names, write
them with to_csv. Usage: pandas_table.py CAPTURE OUTPUT"""
import sys

import pandas

CHANNELS = (["Temperature [°C/°F]", "Conductivity [mS/cm]", "Dissolved Oxygen [mg/L]", "Depth [ft]", "pH",
             "Turbidity [NTU]", "Chlorophyll [ug/L]"] +
            ["Clam Sensor %d [counts]" % n for n in range(1, 17)])


def main(capture, output):
    # The leading date-time, seven water-quality values, the record number (shown nowhere), sixteen gapes.
    names = ["time"] + CHANNELS[:7] + ["record"] + CHANNELS[7:]
    frame = pandas.read_csv(capture, header=None, names=names, usecols=range(len(names)))
    frame["time"] = pandas.to_datetime(frame["time"], format="%Y-%m-%d %H:%M:%S")
    frame.insert(1, "line", range(1, len(frame) + 1))
    frame = frame.drop(columns=["record"])
    frame.to_csv(output, index=False, date_format="%Y-%m-%dT%H:%M:%S", lineterminator="\r\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
