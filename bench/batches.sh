# Sourced by the timing scripts, with `here` set to bench/: a scratch
# directory $work, removed at exit, the durable copier built in it
# ($work/durable_copy), and the large and small batches of generate.py in
# $work/large and $work/small.
work=$(mktemp -d -p "${BENCH_DIR:-/tmp}")
trap 'rm -rf "$work"' EXIT
"${CXX:-g++}" -O2 -o "$work/durable_copy" "$here/durable_copy.cpp"
python3 "$here/generate.py" "$work/large" large
python3 "$here/generate.py" "$work/small" small
