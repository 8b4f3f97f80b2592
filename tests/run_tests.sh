#!/bin/sh
# Runs every test of a build with ctest, then lists each test that was skipped
# with the reason it gave, and ends with ctest's status.
# Usage: tests/run_tests.sh BUILD_DIR [ctest options]
set -u
build=$1
shift
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
# ctest's own summary, kept for the names of the tests that did not run.
# A build that holds no test fails: a test command that ran nothing passes nothing.
{ ctest --test-dir "$build" --output-on-failure --no-tests=error "$@" || echo "ctest status $?"; } |
  tee "$summary"
status=$(sed -n 's/^ctest status //p' "$summary")
log=$build/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit "${status:-0}"
# The log holds a block per test: its name, then its output. The reason of a
# skipped GoogleTest case is the text after "file:line: Skipped"; that of any
# other test, its last line of output.
awk '
  FNR == NR && /^[0-9]+\/[0-9]+ Testing: / {
    name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # GetParam.*/, "", name)
    in_output = 0; after_skip = 0; next }
  FNR == NR && /^Output:$/ { in_output = 1; next }
  FNR == NR && /^<end of output>$/ { in_output = 0; next }
  FNR == NR && in_output {
    if (after_skip && /^\[/) after_skip = 0
    if (after_skip && NF) { gtest[name] = gtest[name] (gtest[name] == "" ? "" : " ") $0; next }
    if (/: Skipped$/) { after_skip = 1; next }
    if (NF && !/^-+$/) last[name] = $0
    next }
  FNR == NR { next }
  /did not run:$/ { listing = 1; next }
  listing && /^\t/ {
    if (!/\(Skipped\)$/) next
    name = $0; sub(/^\t *[0-9]+ - /, "", name); sub(/ \(Skipped\)$/, "", name); sub(/  # GetParam.*/, "", name)
    reason = (name in gtest) ? gtest[name] : last[name]
    skipped[++count] = "  " name ": " reason; next }
  listing { listing = 0 }
  END {
    if (count == 0) exit
    print "\n" count " test(s) skipped, and why:"
    for (i = 1; i <= count; ++i) print skipped[i]
  }
' "$log" "$summary"
exit "${status:-0}"
