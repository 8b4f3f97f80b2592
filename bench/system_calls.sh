#!/usr/bin/env bash
# Counts rowshare's system calls a file (strace -f -c over a whole run, every
# call counted): runs on 20 and on 40 small files, new reports and then
# replaced ones, and the difference divided by 20, so that what a run pays
# once drops out. Standard output and error go to /dev/null together, as in
# bench/compare_with_cp.sh. With DETAIL set, the calls of one file of each
# kind are listed by name.
#
# Usage: bench/system_calls.sh [path/to/rowshare]
set -euo pipefail
tool=$(realpath "${1:-build-release/rowshare}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_files() { # directory count
  mkdir -p "$1"
  for i in $(seq "$2"); do
    printf 'A B C TOTAL\r\nR1 1 2 3 6\r\nR2 4 5 6 15\r\nTOTAL 5 7 9 21\r\n' >"$1/f$i.mtx"
  done
}

calls() { # directory: the calls of one run on its matrix files
  (cd "$1" && strace -f -c -o "$work/count" "$tool" *.mtx >/dev/null 2>&1 || true)
  awk '$NF == "total" { print $(NF-2) + 0 }' "$work/count"
}

make_files "$work/20" 20
make_files "$work/40" 40
new20=$(calls "$work/20")
new40=$(calls "$work/40")
replaced20=$(calls "$work/20")
replaced40=$(calls "$work/40")
awk -v a="$new20" -v b="$new40" -v c="$replaced20" -v d="$replaced40" 'BEGIN {
  printf "new report: %.1f calls a file\nreplaced report: %.1f calls a file\n", (b - a) / 20, (d - c) / 20 }'

if [ -n "${DETAIL:-}" ]; then
  make_files "$work/one" 1
  for kind in new replaced; do
    echo "$kind:"
    (cd "$work/one" && strace -o "$work/trace" "$tool" f1.mtx >/dev/null 2>&1 || true)
    awk '/^ioctl\(1, TCGETS/ { on = 1; next } on' "$work/trace" | grep -v '^exit_group\|^+++' | cut -c1-110
  done
fi
