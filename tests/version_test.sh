#!/bin/sh
# The version is written in one place, project() in CMakeLists.txt: every other
# place that shows it agrees with it.
#   version_test.sh VERSION BINARY MANUAL CHANGELOG CPACK_CONFIG README [PACKAGE_DIR]
# PACKAGE_DIR, where Package.Builds made the .deb, is looked at if it holds one.
set -eu
version=$1 binary=$2 manual=$3 changelog=$4 cpack_config=$5 readme=$6 packages=${7:-}
fail() { echo "$1"; exit 1; }

[ "$("$binary" --version)" = "rowshare $version" ] || fail "--version says: $("$binary" --version)"
"$binary" -I 2>&1 >/dev/null | grep -qxF "rowshare - Version $version" ||
  fail "-I's banner is not 'rowshare - Version $version'"
head -n 1 "$manual" | grep -qF "\"rowshare $version\"" ||
  fail "the manual page's .TH line is: $(head -n 1 "$manual")"
head -n 1 "$changelog" | grep -q "^rowshare ($version) " ||
  fail "the changelog's first entry is: $(head -n 1 "$changelog")"
grep -qxF "set(CPACK_PACKAGE_VERSION \"$version\")" "$cpack_config" ||
  fail "the package's version is not $version"
grep -qxF "set(CPACK_PACKAGE_FILE_NAME \"rowshare-$version-Linux\")" "$cpack_config" ||
  fail "the .tar.gz is not rowshare-$version-Linux.tar.gz"
# The README names the packages with VERSION standing for the version.
for name in rowshare_VERSION_amd64.deb rowshare-VERSION-Linux.tar.gz \
  rowshare-VERSION-windows-x86_64.zip; do
  grep -qF "$name" "$readme" || fail "the README does not name $name"
done
if [ -n "$packages" ] && ls "$packages"/*.deb >/dev/null 2>&1; then
  deb=$(basename "$(ls "$packages"/*.deb)")
  [ "$deb" = "rowshare_${version}_amd64.deb" ] || fail "the .deb is $deb"
fi
echo "version $version everywhere"
