#!/bin/sh
# The Debian package, in three steps that ctest runs in this order:
#   package_test.sh build BUILD_DIR WORK_DIR      makes the .deb in WORK_DIR
#   package_test.sh install WORK_DIR EXAMPLES_DIR VERSION
#                                                 unpacks it into a scratch root
#                                                 (dpkg -x) and runs the tool
#   package_test.sh lintian WORK_DIR              lintian --pedantic finds nothing
#                                                 but the tags justified below
# A step that cannot run here exits with 77 (skipped) and says why.
set -eu
step=$1
case $step in
build)
  build=$2 work=$3
  rm -rf "$work" && mkdir -p "$work"
  for tool in dpkg-shlibdeps file; do
    command -v $tool >/dev/null ||
      { echo "$tool is not installed (dpkg-dev, file): no package was made"; exit 77; }
  done
  # Made under a umask that lets nobody else in: the package's own modes
  # must not depend on it.
  (umask 077 && cd "$work" && cpack --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || {
    cat "$work/cpack.log"; exit 1; }
  ls "$work"/*.deb
  ;;
install)
  work=$2 examples=$3 version=$4
  deb=$(ls "$work"/*.deb 2>/dev/null) || { echo "no package was made (see Package.Builds)"; exit 77; }
  echo "package: $(basename "$deb")"
  root=$work/root
  rm -rf "$root" && dpkg -x "$deb" "$root"
  test -x "$root/usr/bin/rowshare"
  # Installed-Size is what the files give (each file's size in KiB, rounded
  # up, and 1 KiB for each directory), not what the file system they were
  # packaged from says of its directories.
  size=$(find "$root" -mindepth 1 \( -type f -printf 'f %s\n' \) -o -printf 'd 0\n' |
    awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib + 0 }')
  field=$(dpkg-deb -f "$deb" Installed-Size)
  [ "$field" = "$size" ] || { echo "Installed-Size is $field, the files give $size"; exit 1; }
  test "$("$root/usr/bin/rowshare" --version)" = "rowshare $version"
  for doc in copyright changelog.gz README.md; do
    test -f "$root/usr/share/doc/rowshare/$doc"
  done
  # The manual page is compressed and renders without a warning.
  page=$root/usr/share/man/man1/rowshare.1.gz
  gzip -t "$page"
  if command -v groff >/dev/null; then
    out=$(gzip -dc "$page" | groff -ww -z -man -Tutf8 2>&1)
    [ -z "$out" ] || { echo "$out"; exit 1; }
  fi
  run=$work/run
  rm -rf "$run" && mkdir "$run"
  cp "$examples/survey.mtx" "$run/"
  (cd "$run" && "$root/usr/bin/rowshare" survey.mtx 2>stderr)
  printf '\nWorking on file: survey.mtx\n' | cmp - "$run/stderr"
  cmp "$examples/expected/survey.pct" "$run/survey.pct"
  echo "the installed tool converted the example"
  ;;
lintian)
  work=$2
  command -v lintian >/dev/null || { echo "lintian is not installed: the package was not checked"; exit 77; }
  deb=$(ls "$work"/*.deb 2>/dev/null) || { echo "no package was made (see Package.Builds)"; exit 77; }
  # hardening-no-fortify-functions: the build is fortified (-D_FORTIFY_SOURCE=2),
  # but the compiler puts in a checked call only where it knows the size of the
  # destination, and every copy the tool makes goes to a buffer sized at run
  # time; lintian says itself that this tag may be a false positive.
  tags=$(lintian --pedantic --display-info --suppress-tags hardening-no-fortify-functions "$deb" 2>&1 |
         grep -v 'running with root privileges is not recommended' || true)
  if [ -n "$tags" ]; then
    echo "$tags"
    exit 1
  fi
  echo "lintian --pedantic --display-info: nothing to report on $(basename "$deb")"
  ;;
esac
