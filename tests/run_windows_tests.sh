#!/usr/bin/env bash
# The Windows tests, from a fresh clone: builds rowshare.exe and the programs
# the tests run (mingw-w64, in build-windows-tests), builds the test suite,
# and runs the end-to-end tests and the fuzz corpus on the .exe files under
# Wine, in a prefix of this build's own, with Wine's messages kept out of the
# programs' output.
# Usage: tests/run_windows_tests.sh (from anywhere)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${ROWSHARE_JOBS:-4}

command -v x86_64-w64-mingw32-g++ >/dev/null ||
  { echo "needs g++-mingw-w64-x86-64 (apt-get install g++-mingw-w64-x86-64)" >&2; exit 1; }
for program in wine wineboot wineserver; do
  command -v "$program" >/dev/null ||
    { echo "needs $program: apt-get install wine wine64 (as root)" >&2; exit 1; }
done

# The presets: windows-tests (rowshare.exe and the programs the tests run) and
# tests (the test suite, a Linux program that starts the .exe files).
cmake --preset windows-tests >/dev/null
cmake --build --preset windows-tests -j "$jobs"
cmake --preset tests >/dev/null
cmake --build --preset tests -j "$jobs" --target rowshare_tests

# A prefix of our own, made once and quietly: no window, no offer to install
# Mono or Gecko, no debug channels.
export WINEPREFIX=$root/build-windows-tests/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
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
wine build-windows-tests/rowshare.exe -I >/dev/null 2>&1 || status=$?
if [ "$status" -ne 255 ]; then
  echo "Wine does not run the .exe here (rowshare.exe -I ended with $status, not 255)" >&2
  exit 1
fi

# Every test: those that start programs start the .exe files; those that need
# what only POSIX systems have skip and say why; the rest run as on Linux.
echo "== the test suite on rowshare.exe"
ROWSHARE_RUNNER=wine ROWSHARE_BINARY_DIR="$root/build-windows-tests" ROWSHARE_EXE_SUFFIX=.exe \
  build-tests/tests/rowshare_tests --gtest_brief=1
echo "== the fuzz corpus through each target, built for Windows (ctest --preset windows-tests)"
ctest --preset windows-tests -j "$jobs"
