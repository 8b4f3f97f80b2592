#!/bin/sh
# Makes the .deb that cpack made again, the same on every file system and
# under any umask: its Installed-Size is what the packaged files' sizes give,
# each file's in KiB rounded up and 1 KiB for every other entry (cpack counts
# each directory's size on disk, which differs between file systems), and its
# three ar members are written anew, mode 0644, dated DATE.
#   rewrite_deb.sh DEB DATE
set -eu
deb=$1 date=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ar x "$deb"
data=$(ls data.tar.*)
kib=$(tar -tvf "$data" | awk 'substr($1, 1, 1) == "-" { kib += int(($3 + 1023) / 1024); next }
  { kib += 1 } END { print kib + 0 }')
mkdir control
tar -xzf control.tar.gz -C control
sed "s/^Installed-Size: .*/Installed-Size: $kib/" control/control >control/control.new
mv control/control.new control/control
members=$(cd control && ls -A)
(cd control && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
   --mode=0644 "--mtime=@$date" -cf - $members) | gzip -9n >control.tar.gz
# member NAME: its 60-byte ar header, its bytes, and a newline to an even length.
member() {
  size=$(wc -c <"$1" | tr -d ' ')
  printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' "$1" "$date" 0 0 100644 "$size"
  cat "$1"
  [ $((size % 2)) -eq 0 ] || printf '\n'
}
{ printf '!<arch>\n'; member debian-binary; member control.tar.gz; member "$data"; } >new.deb
cat new.deb >"$deb"
