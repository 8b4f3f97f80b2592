#!/usr/bin/env bash
# The Windows tests, from a fresh clone: builds rowshare.exe and the programs
# the tests run (mingw-w64), builds the test suite, and runs the end-to-end
# tests and the fuzz corpus on the .exe files under Wine, in a prefix of this
# build's own, with Wine's messages kept out of the programs' output.
# Usage: tests/run_windows_tests.sh (from anywhere)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${ROWSHARE_JOBS:-4}

command -v x86_64-w64-mingw32-g++ >/dev/null ||
  { echo "needs g++-mingw-w64-x86-64 (apt-get install g++-mingw-w64-x86-64)" >&2; exit 1; }
command -v wine >/dev/null || { echo "needs wine (apt-get install wine wine64)" >&2; exit 1; }

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DROWSHARE_WERROR=ON -DROWSHARE_TEST_PROGRAMS=ON >/dev/null
cmake --build build-windows -j "$jobs"
cmake -S . -B build-tests -DROWSHARE_TESTS=ON -DROWSHARE_WERROR=ON >/dev/null
cmake --build build-tests -j "$jobs" --target rowshare_tests

# A prefix of our own, made once and quietly: no window, no offer to install
# Mono or Gecko, no debug channels.
export WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
# One Wine server for the whole run, so that no program starts while the
# server of the one before is shutting down.
wineserver -p 2>/dev/null || true # one may be running already
trap 'wineserver -k 2>/dev/null || true' EXIT
status=0
wine build-windows/rowshare.exe -I >/dev/null 2>&1 || status=$?
if [ "$status" -ne 255 ]; then
  echo "Wine does not run the .exe here (rowshare.exe -I ended with $status, not 255)" >&2
  exit 1
fi

# Every test: those that start programs start the .exe files; those that need
# what only POSIX systems have skip and say why; the rest run as on Linux.
echo "== the test suite on rowshare.exe"
ROWSHARE_RUNNER=wine ROWSHARE_BINARY_DIR="$root/build-windows" ROWSHARE_EXE_SUFFIX=.exe \
  build-tests/tests/rowshare_tests --gtest_brief=1
echo "== the fuzz corpus through each target, built for Windows"
for target in matrix_file command_line dos_text fixed_point; do
  printf '%s: ' "$target"
  wine "build-windows/replay_$target.exe" "fuzz/corpus/$target"
done
