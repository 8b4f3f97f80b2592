#!/usr/bin/env bash
# Times rowshare against cp of the same files, side by side in one run: a batch
# of 1,000 files of 310 by 30, a batch of 10,000 files of 5 by 3, and one file
# with 1 GB of trailing text. For each: the best of a few runs of each (warm
# cache), their ratio, files and MB per second, and rowshare's peak resident
# memory. New percentage files each time, and new CSV reports (--csv); then a
# run that replaces the earlier percentage files, which syncs each to the disk
# before its rename, weighed against the plainest durable copier
# (bench/durable_copy.cpp: write, fsync, rename).
# ROWSHARE_ARGS, where set, goes before the file names (such as --explain).
#
# Usage: bench/compare_with_cp.sh [path/to/rowshare] [runs] [trailing MB]
set -euo pipefail
tool=$(realpath "${1:-build-release/rowshare}")
runs=${2:-3}
trailing_mb=${3:-1024}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/batches.sh
. "$here/batches.sh"
python3 "$here/generate.py" "$work/trailing" trailing "$trailing_mb"

# best_of CMD...: the least elapsed seconds and its peak resident KiB over the runs.
best_of() {
  local best="" rss="" t m
  for _ in $(seq "$runs"); do
    [ -n "${PREPARE:-}" ] && eval "$PREPARE"
    sync # nothing an earlier run left to write back is paid for by this one
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r t m <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; rss=$m; fi
  done
  echo "$best $rss"
}

report() { # name files bytes copier copier_seconds tool_seconds tool_rss
  awk -v n="$1" -v f="$2" -v b="$3" -v k="$4" -v c="$5" -v t="$6" -v r="$7" 'BEGIN {
    if (c < 0.001) c = 0.001; if (t < 0.001) t = 0.001;
    printf "%-22s %6d files %8.1f MB | %s %7.3f s | rowshare %7.3f s | ratio %5.2f | %8.0f files/s %7.1f MB/s | peak RSS %5.2f MiB\n",
      n, f, b / 1e6, k, c, t, t / c, f / t, b / 1e6 / t, r / 1024 }'
}

for batch in large small trailing; do
  dir=$work/$batch
  files=$(find "$dir" -name '*.mtx' | wc -l)
  bytes=$(du -sb "$dir" | cut -f1)
  cat "$dir"/*.mtx >/dev/null # warm the cache
  read -r cp_s _ < <(PREPARE="rm -rf '$work/copy'; mkdir '$work/copy'" best_of sh -c "cp '$dir'/*.mtx '$work/copy/'")
  read -r new_s new_rss < <(PREPARE="rm -f '$dir'/*.pct" best_of sh -c "cd '$dir' && exec '$tool' ${ROWSHARE_ARGS:-} *.mtx")
  report "$batch (new files)" "$files" "$bytes" "cp" "$cp_s" "$new_s" "$new_rss"
  # The same as CSV reports, beside the percentage files.
  read -r csv_s csv_rss < <(PREPARE="rm -f '$dir'/*.csv" best_of sh -c "cd '$dir' && exec '$tool' ${ROWSHARE_ARGS:-} --csv *.mtx")
  report "$batch (new CSV files)" "$files" "$bytes" "cp" "$cp_s" "$csv_s" "$csv_rss"
  rm -f "$dir"/*.csv
  read -r durable_s _ < <(PREPARE="" best_of sh -c "cd '$dir' && exec '$work/durable_copy' *.mtx")
  read -r old_s old_rss < <(PREPARE="" best_of sh -c "cd '$dir' && exec '$tool' ${ROWSHARE_ARGS:-} *.mtx")
  report "$batch (replacing)" "$files" "$bytes" "durable" "$durable_s" "$old_s" "$old_rss"
  rm -f "$dir"/*.pct
done
