#!/usr/bin/env python3
"""Each bundled example's CSV report reads back, with Python's csv module, as
the table its matrix file holds: the column names, each row's name, its
percentages (those of its counts, at one place) and its total, and TOTAL.

    csv_readback.py EXAMPLES_DIR
"""
import csv
import pathlib
import sys


def matrix_of(path):
    """The names, the rows (name, counts, total) and the TOTAL row of a matrix file."""
    words = path.read_text().split("\n")
    names = words[0].split()
    rows = []
    tokens = " ".join(words[1:]).split()
    at = 0
    while tokens[at] != "TOTAL":
        rows.append((tokens[at], [int(t) for t in tokens[at + 1:at + len(names)]],
                     int(tokens[at + len(names)])))
        at += len(names) + 1
    totals = [int(t) for t in tokens[at + 1:at + len(names) + 1]]
    return names, rows, totals


def percent(count, total):
    return 0.0 if total == 0 else round(count * 100 / total, 1)


def check(csv_path, mtx_path):
    names, rows, totals = matrix_of(mtx_path)
    raw = csv_path.read_bytes()
    if not raw.endswith(b"\r\n") or b"\n" in raw.replace(b"\r\n", b""):
        return "records do not all end with CR LF"
    with csv_path.open(newline="") as f:
        records = list(csv.reader(f))
    if records[0] != [""] + names:
        return f"header {records[0]} is not the names {names}"
    expected = [(name, [percent(c, total) for c in counts], total) for name, counts, total in rows]
    grand = totals[-1]
    expected.append(("TOTAL", [percent(c, grand) for c in totals[:-1]], grand))
    if len(records) - 1 != len(expected):
        return f"{len(records) - 1} records, not {len(expected)}"
    for record, (name, shares, total) in zip(records[1:], expected):
        read = (record[0], [float(v) for v in record[1:-1]], int(record[-1]))
        if read != (name, shares, total):
            return f"record {record} is not {name, shares, total}"
    return ""


def main():
    examples = pathlib.Path(sys.argv[1])
    reports = sorted((examples / "expected").glob("*.csv"))
    if not reports:
        print("no CSV report in", examples / "expected")
        return 1
    status = 0
    for report in reports:
        fault = check(report, examples / (report.stem + ".mtx"))
        print(f"{report.name}: {fault or 'reads back as the table of ' + report.stem + '.mtx'}")
        status = status or (1 if fault else 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
