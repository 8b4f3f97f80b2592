#!/bin/sh
# The packages of one tree are the same bytes however they are made: built
# twice from copies at different paths, with different file times, under
# umask 022 and 077, at different times and (when run as root) by different
# users, the .deb and .tar.gz (or, with "windows", the zip) must be identical.
#   reproducible_test.sh SOURCE_DIR WORK_DIR linux|windows
# The copies take the tree as it is (changes not yet committed included) with
# its git history, so that the packages' date comes from the last commit as
# in any clone. Exits with 77 (skipped) where a tool it needs is missing.
set -eu
source=$1 work=$2 kind=$3
case $kind in
linux) preset=release packages='*.deb *.tar.gz'
  for tool in dpkg-shlibdeps file; do
    command -v $tool >/dev/null || { echo "$tool is not installed: no package to compare"; exit 77; }
  done ;;
windows) preset=windows packages='*.zip'
  command -v x86_64-w64-mingw32-g++ >/dev/null ||
    { echo "g++-mingw-w64-x86-64 is not installed: no zip to compare"; exit 77; }
  command -v zip >/dev/null || { echo "zip is not installed: the zip is not made reproducibly"; exit 77; } ;;
*) echo "usage: reproducible_test.sh SOURCE_DIR WORK_DIR linux|windows" >&2; exit 2 ;;
esac
# The date must come from the tree, not from whoever runs the test; and every
# build compiles for itself (a compiler cache would be another user's).
unset SOURCE_DATE_EPOCH CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

rm -rf "$work" && mkdir -p "$work"
# copy_tree DESTINATION: the tree's files without its build directories.
copy_tree() {
  mkdir -p "$1"
  (cd "$source" && tar cf - --exclude='./build*' --exclude=./fuzz/findings .) | (cd "$1" && tar xf -)
}
# package TREE UMASK [USER]: the Release build of TREE and its packages, made
# with the presets, under UMASK, by USER when given.
package() {
  as=
  if [ $# -gt 2 ]; then
    chown -R "$3:$3" "$1"
    as="setpriv --reuid=$3 --regid=$3 --clear-groups"
  fi
  # shellcheck disable=SC2016 # expanded by the shell that builds
  (umask "$2" && cd "$1" && $as sh -c '{ cmake --preset "$1" && cmake --build --preset "$1" &&
     cpack --preset "$1"; } >build.log 2>&1' sh "$preset") || { cat "$1/build.log"; exit 1; }
}
first=$work/a
second=$work/elsewhere/at/a/longer/path/b
# As root, the second build is another user's.
other_user=
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  other_user=65534
fi
# The second tree goes on another file system where there is one to hand (a
# tmpfs, whose directories have other sizes on disk), and, for another user,
# where that user can reach it, whatever TMPDIR says: in a directory of its
# own, open to all, removed at the end.
reachable() {
  [ -z "$other_user" ] ||
    setpriv --reuid=$other_user --regid=$other_user --clear-groups test -x "$1" 2>/dev/null
}
scratch=
for place in /dev/shm "${TMPDIR:-/tmp}" /tmp /var/tmp; do
  made=$(mktemp -d "$place/rowshare-reproducible.XXXXXX" 2>/dev/null) || continue
  chmod 755 "$made"
  if reachable "$made"; then
    scratch=$made
    break
  fi
  rm -rf "$made"
done
if [ -n "$scratch" ]; then
  trap 'rm -rf "$scratch"' EXIT
  second=$scratch/elsewhere/at/a/longer/path/b
elif [ -n "$other_user" ]; then
  echo "no directory the user $other_user can reach: the second build is root's"
  other_user=
fi
copy_tree "$first"
copy_tree "$second"
# Other file times in the second copy: a package must not carry them.
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +
# The two builds run side by side: each compiles for itself, so that the
# program's own bytes are shown not to depend on the path, the user or the umask.
package "$first" 022 &
first_build=$!
if [ -n "$other_user" ]; then
  find "$scratch" -type d -exec chmod 755 {} +
  package "$second" 077 "$other_user"
else
  package "$second" 077
fi
wait "$first_build"

status=0
# pe_date EXE: the date in the header of the Windows program EXE (its
# TimeDateStamp), which must be the tree's date, not the time of a build.
pe_date() {
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j$((header + 8)) -N4 "$1" | tr -d ' '
}
if [ "$kind" = windows ]; then
  date=$(git -C "$first" log -1 --format=%ct)
  unpacked=$work/unpacked
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$first"/build-$preset/*.zip)
  stamp=$(pe_date "$(find "$unpacked" -name rowshare.exe)")
  if [ "$stamp" = "$date" ]; then
    echo "rowshare.exe is dated $stamp, the date of the tree"
  else
    echo "rowshare.exe is dated $stamp, not $date, the date of the tree"
    status=1
  fi
fi
for pattern in $packages; do
  # shellcheck disable=SC2086 # the pattern names the package in each tree
  a=$(cd "$first/build-$preset" && ls $pattern)
  if cmp "$first/build-$preset/$a" "$second/build-$preset/$a"; then
    echo "$a: the same bytes from both trees"
  else
    echo "$a differs between the two trees"
    # What differs, and the second tree's package kept beside the first's
    # (the second tree may be removed at the end).
    cp "$second/build-$preset/$a" "$work/second-$a"
    case $a in
    *.zip) command -v unzip >/dev/null &&
      { unzip -v "$first/build-$preset/$a" >"$work/first.list"; unzip -v "$work/second-$a" >"$work/second.list"
        diff "$work/first.list" "$work/second.list" || true; } ;;
    *) cmp -l "$first/build-$preset/$a" "$work/second-$a" | head -n 20 || true ;;
    esac
    status=1
  fi
done
exit $status
