#!/usr/bin/env bash
# Peak resident memory of rowshare on a small matrix file and on one whose body
# is a single line of about 50 MB (long row names and long runs of leading
# zeros), to show that reading a body does not grow with its lines.
# Usage: bench/body_memory.sh [path/to/rowshare]
set -euo pipefail
tool=${1:-build-release/rowshare}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, os
work = sys.argv[1]
with open(os.path.join(work, "small.mtx"), "w") as f:
    f.write("A B TOTAL\nR 1 2 3\nTOTAL 1 2 3\n")
rows = 300
name = "N" * 80_000
count = "0" * 45_000 + "1"
with open(os.path.join(work, "big.mtx"), "w") as f:
    f.write("A B TOTAL\n")
    for r in range(rows):
        f.write(f"{name}{r} {count} {count} 2 ")
    f.write(f"TOTAL {rows} {rows} {2 * rows}\n")
PY

for file in small big; do
  size=$(stat -c %s "$work/$file.mtx")
  /usr/bin/time -f "%M" -o "$work/rss" "$tool" "$work/$file.mtx" 2>/dev/null
  printf '%-6s %11d bytes, %5d lines: peak resident memory %6d KiB\n' \
    "$file" "$size" "$(wc -l <"$work/$file.mtx")" "$(cat "$work/rss")"
done
