#!/usr/bin/env python3
"""Writes batches of realistic matrix files (CR LF line ends, agreeing totals).

    generate.py DIR large   1,000 files of 310 data rows by 30 response columns
    generate.py DIR small   10,000 files of 5 data rows by 3 response columns
    generate.py DIR trailing MEGABYTES
                            one 5 by 3 file followed by that many MB of notes
"""
import os
import random
import sys


def matrix(rows, columns, rng, notes=""):
    names = [f"RESP{c + 1:02d}" for c in range(columns)] + ["TOTAL"]
    lines = ["  ".join(names)]
    column_totals = [0] * columns
    for r in range(rows):
        counts = [rng.randrange(0, 2000) for _ in range(columns)]
        for c, count in enumerate(counts):
            column_totals[c] += count
        lines.append(f"ITEM{r + 1:03d}  " + "  ".join(f"{v:5d}" for v in counts) + f"  {sum(counts):7d}")
    lines.append("TOTAL  " + "  ".join(str(v) for v in column_totals) + f"  {sum(column_totals)}")
    return "\r\n".join(lines) + "\r\n" + notes


def write(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)


def main():
    directory, kind = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(1)
    if kind == "large":
        for i in range(1000):
            write(os.path.join(directory, f"large{i:04d}.mtx"), matrix(310, 30, rng))
    elif kind == "small":
        for i in range(10000):
            write(os.path.join(directory, f"small{i:05d}.mtx"), matrix(5, 3, rng))
    elif kind == "trailing":
        megabytes = int(sys.argv[3])
        line = "Notes on the survey, kept with the matrix. " * 2 + "\r\n"
        block = line * ((1 << 20) // len(line) + 1)
        block = block[: 1 << 20]
        with open(os.path.join(directory, "trailing.mtx"), "w", newline="") as f:
            f.write(matrix(5, 3, rng))
            for _ in range(megabytes):
                f.write(block)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
