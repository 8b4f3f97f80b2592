#!/usr/bin/env bash
# Builds the libFuzzer targets and runs them, side by side, for a number of seconds,
# starting from seeds (fuzz/seeds/, the test fixtures, the lists below) and the
# corpus kept in fuzz/corpus/. Any finding (crash, leak, sanitizer report or
# broken promise) makes the script fail; the input that caused it is left in
# fuzz/findings/.
#
# Usage: fuzz/run.sh [seconds per target] [parallel jobs]
set -euo pipefail
seconds=${1:-60}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
findings=$root/fuzz/findings

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROWSHARE_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target matrix_file_target command_line_target dos_text_target fixed_point_target \
  hint_property_target >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# Seeds for the matrix file target: every fixture, each behind a few choices
# of decimal places and of an earlier percentage file (the first byte).
mkdir -p "$work/matrix_file"
n=0
for fixture in "$root"/fuzz/seeds/*.mtx "$root"/tests/data/*.mtx "$root"/tests/data/hostile/*.mtx; do
  [ -f "$fixture" ] || continue
  for first in '\001' '\012' '\000' '\010'; do
    n=$((n + 1))
    { printf -- "$first"; cat "$fixture"; } >"$work/matrix_file/seed$n"
  done
done
# Seeds for the command line target: argument lists separated by NUL bytes.
mkdir -p "$work/command_line"
i=0
for args in 'good.mtx' '--help' '-p\0002\000--version\000good.mtx' '-p\0003\000good.mtx\000bad.mtx' '-I' '--\000-p' '-p5\000good.mtx\000good.mtx' \
            '-p\000x\000self.pct' 'bad.mtx\000-p\0003' '-p\0009' '-x' '-p'; do
  i=$((i + 1))
  printf -- "$args" >"$work/command_line/seed$i"
done
# Seeds for the DOS text target: the number of reads, their kinds, then the file.
mkdir -p "$work/dos_text"
i=0
for text in '\003\005  12 -7 abc\r\n99999999999 x\r\nnotes\r\nmore notes\r\n' \
            '\010\252ITEM1 +5\t2147483648\r\r\n-2147483648 \032after' \
            '\000\000line one\r\nline two\nline three\r\n\r\n' \
            '\002\001\r\n   007\r\n\r\n\rx\n'; do
  i=$((i + 1))
  printf -- "$text" >"$work/dos_text/seed$i"
done
# Seeds for the number fields: a double's 8 bytes (little-endian: 0.5, 12.5,
# 13.5, 6.25, 18.75, -0.04, -0.06, 75, 99.95, 999.96, 1e22, the least
# subnormal), then the places and the width.
mkdir -p "$work/fixed_point"
i=0
for value in '\000\000\000\000\000\000\340\077' '\000\000\000\000\000\000\051\100' \
             '\000\000\000\000\000\000\053\100' '\000\000\000\000\000\000\031\100' \
             '\000\000\000\000\000\300\062\100' '\173\024\256\107\341\172\244\277' \
             '\270\036\205\353\121\270\256\277' '\000\000\000\000\000\300\122\100' \
             '\315\314\314\314\314\374\130\100' '\110\341\172\024\256\077\217\100' \
             '\222\325\115\006\317\360\200\104' '\001\000\000\000\000\000\000\000'; do
  for places in '\000' '\001' '\003' '\010'; do
    i=$((i + 1))
    printf -- "$value$places\006" >"$work/fixed_point/seed$i"
  done
done
# Seeds for the hints' properties: a few seeds of each property.
mkdir -p "$work/hint_property"
for i in 0 1 2 3 4 5 6 7 8 9; do
  printf -- "\\00$((i % 8))seed$i" >"$work/hint_property/seed$i"
done
# The kept corpus: inputs that reached new code in earlier runs.
for target in matrix_file command_line dos_text fixed_point hint_property; do
  [ -d "$root/fuzz/corpus/$target" ] && cp "$root/fuzz/corpus/$target"/* "$work/$target/" 2>/dev/null || true
done

# The targets run side by side, each on a core of its own where there are
# enough; their reports follow in a fixed order.
fuzz_target() {
  local target=$1 dict=() parallel=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs" -ignore_crashes=0)
  (cd "$work" && "$build/fuzz/${target}_target" "${dict[@]}" "${parallel[@]}" \
     -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
     -print_final_stats=1 -artifact_prefix="$findings/$target-" \
     "$work/$target" >"$work/$target.log" 2>&1)
}
targets=(matrix_file command_line dos_text fixed_point hint_property)
pids=()
for target in "${targets[@]}"; do
  fuzz_target "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  echo "== $target: $seconds s, $jobs job(s)"
  if ! wait "${pids[$i]}"; then
    status=1
    echo "FINDING in $target (input kept in $findings):"
    grep -E -A30 'ERROR|BROKEN PROMISE|runtime error' "$work/$target.log" | head -60
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|^#[0-9]+.*DONE' "$work/$target.log" || tail -3 "$work/$target.log"
done
exit $status
