"""The table conversion done with pandas, for comparison with clamtool table: read the capture's
records with read_csv, give them ISO times, line numbers and the channels' column names, write
them with to_csv. The column names are those of a table that clamtool wrote (its header line).
Usage: pandas_table.py CAPTURE OUTPUT CLAMTOOL_TABLE"""
import csv
import sys

import pandas


def main(capture, output, clamtool_table):
    with open(clamtool_table, newline="", encoding="utf-8") as table:
        channels = next(csv.reader(table))[2:]
    # The leading date-time, seven water-quality values, the record number (shown nowhere), sixteen gapes.
    names = ["time"] + channels[:7] + ["record"] + channels[7:]
    frame = pandas.read_csv(capture, header=None, names=names, usecols=range(len(names)))
    frame["time"] = pandas.to_datetime(frame["time"], format="%Y-%m-%d %H:%M:%S")
    frame.insert(1, "line", range(1, len(frame) + 1))
    frame = frame.drop(columns=["record"])
    frame.to_csv(output, index=False, date_format="%Y-%m-%dT%H:%M:%S", lineterminator="\r\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
