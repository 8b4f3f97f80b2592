#!/usr/bin/env bash
# Times two rowshare programs side by side, their runs interleaved round by
# round so that a change in the machine's load falls on both, and prints the
# median of each with cp (new files) or the durable copier (replacing) timed
# in the same rounds: the large batch (1,000 files of 310 by 30) and the small
# one (10,000 files of 5 by 3) of bench/generate.py, new reports, then
# replacing them. The two take turns at going first, and every timed run
# starts after a sync, so that no run pays for what an earlier one left to
# write back.
#
# BATCHES, where set, names the batches to time (large, small or both).
#
# Usage: bench/ab_interleaved.sh OLD_ROWSHARE NEW_ROWSHARE [rounds]
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/batches.sh
. "$here/batches.sh"

# seconds CMD...: the elapsed seconds of one run, to the tenth of a
# millisecond (the clock is read just before and just after it).
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for batch in ${BATCHES:-large small}; do
  dir=$work/$batch
  cat "$dir"/*.mtx >/dev/null # warm the cache
  : >"$work/cp" && : >"$work/old_new" && : >"$work/new_new"
  : >"$work/durable" && : >"$work/old_replacing" && : >"$work/new_replacing"
  for round in $(seq "$rounds"); do
    rm -rf "$work/copy" && mkdir "$work/copy" && sync
    seconds sh -c "cp '$dir'/*.mtx '$work/copy/'" >>"$work/cp"
    # Every timed run starts with nothing left to write back (sync), and the
    # two programs take turns at going first, so that neither gains from its
    # place in the round.
    order="old new"
    [ $((round % 2)) -eq 0 ] && order="new old"
    for which in $order; do
      tool=${!which}
      rm -f "$dir"/*.pct && sync
      seconds sh -c "cd '$dir' && exec '$tool' *.mtx" >>"$work/${which}_new"
      sync
      seconds sh -c "cd '$dir' && exec '$tool' *.mtx" >>"$work/${which}_replacing"
    done
    sync
    seconds sh -c "cd '$dir' && exec '$work/durable_copy' *.mtx" >>"$work/durable"
  done
  rm -f "$dir"/*.pct
  cp_s=$(median <"$work/cp")
  durable_s=$(median <"$work/durable")
  for which in old new; do
    awk -v b="$batch" -v w="$which" -v n="$(median <"$work/${which}_new")" -v c="$cp_s" \
      -v r="$(median <"$work/${which}_replacing")" -v d="$durable_s" -v k="$rounds" 'BEGIN {
      if (c < 0.001) c = 0.001; if (d < 0.001) d = 0.001;
      printf "%-5s %-3s new files %7.4f s (%4.2fx cp %6.4f s) | replacing %7.4f s (%4.2fx durable %6.4f s) | medians of %d\n",
        b, w, n, n / c, c, r, r / d, d, k }'
  done
done
