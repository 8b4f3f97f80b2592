#!/usr/bin/env bash
# Counts the instructions rowshare executes on a batch (callgrind), whole and
# per table cell: the large batch of bench/generate.py (1,000 files of 310 by
# 30, 9,300,000 cells) or the small one (10,000 files of 5 by 3), new reports
# each time. Instructions do not wander with the machine's load as wall time
# does. ROWSHARE_ARGS, where set, goes before the file names (--explain,
# --csv, -p 3).
#
# Usage: bench/instructions_per_cell.sh [path/to/rowshare] [large|small]
set -euo pipefail
tool=$(realpath "${1:-build-release/rowshare}")
kind=${2:-large}
here=$(cd "$(dirname "$0")" && pwd)
command -v valgrind >/dev/null || { echo "valgrind is missing: apt-get install -y valgrind" >&2; exit 1; }
work=$(mktemp -d -p "${BENCH_DIR:-/tmp}")
trap 'rm -rf "$work"' EXIT
python3 "$here/generate.py" "$work" "$kind"
case $kind in
  large) cells=$((1000 * 310 * 30)) ;;
  small) cells=$((10000 * 5 * 3)) ;;
  *) echo "large or small, not $kind" >&2; exit 1 ;;
esac
cd "$work"
# shellcheck disable=SC2086 # the arguments are words
valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" ${ROWSHARE_ARGS:-} ./*.mtx \
  >/dev/null 2>"$work/callgrind.log" || true
instructions=$(sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/callgrind.log" | tr -d ,)
[ -n "$instructions" ] || { cat "$work/callgrind.log" >&2; exit 1; }
awk -v i="$instructions" -v c="$cells" -v k="$kind" -v a="${ROWSHARE_ARGS:-}" 'BEGIN {
  printf "%s batch%s: %.0f instructions, %.2f a cell\n", k, (a == "" ? "" : " (" a ")"), i, i / c }'
