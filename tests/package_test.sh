#!/usr/bin/env bash
# Builds the Debian package from the build tree, as `make package` does but
# into a temporary folder, and checks what it holds: the program runs from
# the unpacked tree, the manual page is compressed and listed in the
# manifest, the licence is the copyright file.  When lintian is installed,
# any error or warning of `lintian --pedantic` fails the test.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
example=send_more_money_nonzero
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_OUTPUT_FILE_PREFIX="$work" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in ${debs[*]}"; exit 1; }
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for f in usr/bin/kalo usr/share/man/man1/kalo.1.gz usr/share/kalo/kalo.sha256 usr/share/kalo/README.md \
         "usr/share/kalo/examples/$example.txt" usr/share/doc/kalo/copyright \
         usr/share/doc/kalo/changelog.gz; do
  grep -qx "\./$f" "$work/contents" || fail "not in the package: $f"
done
grep -q '/man/.*[0-9]$' "$work/contents" && fail "an uncompressed manual page: $(grep '/man/.*[0-9]$' "$work/contents")"

dpkg-deb -x "$deb" "$work/root"
grep -qx '[0-9a-f]\{64\}  share/man/man1/kalo.1.gz' "$work/root/usr/share/kalo/kalo.sha256" ||
  fail "the manifest does not list the compressed manual page"
cmp -s "$work/root/usr/share/doc/kalo/copyright" "$source/LICENSE" || fail "copyright is not LICENSE"
gzip -dc "$work/root/usr/share/doc/kalo/changelog.gz" | head -n 1 |
  grep -q "^kalo ($(dpkg-deb -f "$deb" Version)) " || fail "the changelog's first entry is not this version"

"$work/root/usr/bin/kalo" "$work/root/usr/share/kalo/examples/$example.txt" \
  >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" = 0 ] || fail "unpacked program: exit status $status: $(cat "$work/err")"
cmp -s "$work/out" "$source/tests/cases/examples/$example/stdout" || fail "unpacked program: stdout differs"

if command -v lintian >/dev/null; then
  lintian --pedantic --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    fail "lintian: $(grep -v 'running with root privileges' "$work/lintian")"
  grep -v 'running with root privileges' "$work/lintian"
else
  echo "lintian is not installed: the package's contents were checked without it"
fi

exit $failed
