#!/bin/sh
# Builds the .deb, unpacks it into a scratch root with dpkg -x, and runs the
# installed tool on the bundled example.
# Usage: package_test.sh BUILD_DIR EXAMPLES_DIR
set -eu
build=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || {
  cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E 'Package|Version|Depends'
dpkg -x "$deb" "$work/root"
test -x "$work/root/usr/bin/rowshare"
test -f "$work/root/usr/share/man/man1/rowshare.1" || test -f "$work/root/usr/share/man/man1/rowshare.1.gz"

cp "$examples/survey.mtx" "$work/"
(cd "$work" && ./root/usr/bin/rowshare survey.mtx 2>stderr)
printf '\nWorking on file: survey.mtx\n' | cmp - "$work/stderr"
cmp "$examples/expected/survey.pct" "$work/survey.pct"
echo "the installed tool converted the example"
