#!/usr/bin/env bash
# Builds the Debian packages from the build tree, as `make package` does but
# into a temporary folder, and checks what they hold: kalo (the program)
# runs from the unpacked tree, its manual page is compressed, the licence is
# the copyright file; libkalo0 holds the shared library alone, libkalo-dev
# the header, the static library, the .so link, the pkg-config file and
# kalo(3), and depends on libkalo0 of its version; python3-kalo, for every
# architecture, the module and its example, and solves through the
# unpacked libkalo0.  Installed by dpkg into a
# root of the test's own with share/man and share/doc excluded, as minimal
# images install packages, the program still runs, and an altered file under
# share/kalo still stops it.  When lintian is installed, any error or
# warning of `lintian --pedantic` on any of the packages fails the test.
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
deb=$(echo "$work"/kalo_*.deb)
lib=$(echo "$work"/libkalo0_*.deb)
dev=$(echo "$work"/libkalo-dev_*.deb)
py=$(echo "$work"/python3-kalo_*.deb)
for d in "$deb" "$lib" "$dev" "$py"; do
  [ -f "$d" ] || { echo "FAIL: missing package $d among: $(ls "$work")"; exit 1; }
done
[ "$(ls "$work"/*.deb | wc -l)" = 4 ] || fail "more packages than four: $(ls "$work"/*.deb)"
arch=$(dpkg-deb -f "$lib" Architecture)
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null || echo "$(uname -m)-linux-gnu")
libdir=usr/lib/$multiarch

dpkg-deb -c "$lib" | awk '{ print $6 }' | grep -v '/$' | sort >"$work/lib.contents"
printf '%s\n' "./$libdir/libkalo.so.0" "./$libdir/libkalo.so.0.91" ./usr/share/doc/libkalo0/changelog.gz \
  ./usr/share/doc/libkalo0/copyright | sort >"$work/lib.want"
cmp -s "$work/lib.contents" "$work/lib.want" || fail "libkalo0 holds: $(tr '\n' ' ' <"$work/lib.contents")"
dpkg-deb -c "$dev" | awk '{ print $6 }' >"$work/dev.contents"
for f in usr/include/kalo.h "$libdir/libkalo.a" "$libdir/libkalo.so" "$libdir/pkgconfig/kalo.pc" \
         usr/share/man/man3/kalo.3.gz usr/share/doc/libkalo-dev/examples/unique.c \
         usr/share/doc/libkalo-dev/copyright; do
  grep -qx "\./$f" "$work/dev.contents" || fail "not in libkalo-dev: $f"
done
dpkg-deb -f "$dev" Depends | grep -q "libkalo0 (= $(dpkg-deb -f "$lib" Version))" ||
  fail "libkalo-dev depends on: $(dpkg-deb -f "$dev" Depends)"
dpkg-deb -f "$lib" Depends | grep -q libc6 || fail "libkalo0 depends on: $(dpkg-deb -f "$lib" Depends)"
dpkg-deb -x "$dev" "$work/devroot"
grep -qx 'prefix=/usr' "$work/devroot/$libdir/pkgconfig/kalo.pc" || fail "kalo.pc: $(head -1 "$work/devroot/$libdir/pkgconfig/kalo.pc")"

dpkg-deb -c "$py" | awk '{ print $6 }' | grep -v '/$' | sort >"$work/py.contents"
printf '%s\n' ./usr/lib/python3/dist-packages/kalo/__init__.py ./usr/lib/python3/dist-packages/kalo/__main__.py \
  ./usr/lib/python3/dist-packages/kalo/_capi.py ./usr/share/doc/python3-kalo/changelog.gz \
  ./usr/share/doc/python3-kalo/copyright ./usr/share/doc/python3-kalo/examples/make_puzzles.py | sort >"$work/py.want"
cmp -s "$work/py.contents" "$work/py.want" || fail "python3-kalo holds: $(tr '\n' ' ' <"$work/py.contents")"
[ "$(dpkg-deb -f "$py" Architecture)" = all ] || fail "python3-kalo is for $(dpkg-deb -f "$py" Architecture)"
dpkg-deb -f "$py" Depends | grep -q "libkalo0 (= $(dpkg-deb -f "$lib" Version))" ||
  fail "python3-kalo depends on: $(dpkg-deb -f "$py" Depends)"
if [ -x /usr/bin/python3 ]; then
  dpkg-deb -x "$py" "$work/pyroot"
  dpkg-deb -x "$lib" "$work/pyroot"
  got=$(cd "$work" && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$work/pyroot/usr/lib/python3/dist-packages" \
    KALO_LIBRARY="$work/pyroot/$libdir/libkalo.so.0" /usr/bin/python3 -c \
    'import kalo; print(kalo.__file__, kalo.count("A+B=C"), kalo.unique("SEND+MORE=MONEY S>0 M>0")["S"])' 2>&1)
  [ "$got" = "$work/pyroot/usr/lib/python3/dist-packages/kalo/__init__.py 32 9" ] ||
    fail "the packaged module: $got"
fi

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for f in usr/bin/kalo usr/share/man/man1/kalo.1.gz usr/share/kalo/kalo.1 usr/share/kalo/kalo.sha256 \
         usr/share/kalo/README.md \
         "usr/share/kalo/examples/$example.txt" usr/share/doc/kalo/copyright \
         usr/share/doc/kalo/changelog.gz; do
  grep -qx "\./$f" "$work/contents" || fail "not in the package: $f"
done
grep -q 'libkalo\|include/' "$work/contents" && fail "the library in the program's package"
grep -q '/man/.*[0-9]$' "$work/contents" && fail "an uncompressed manual page: $(grep '/man/.*[0-9]$' "$work/contents")"

dpkg-deb -x "$deb" "$work/root"
grep -qx '[0-9a-f]\{64\}  share/kalo/kalo.1' "$work/root/usr/share/kalo/kalo.sha256" ||
  fail "the manifest does not list the manual page's copy in share/kalo"
cmp -s "$work/root/usr/share/doc/kalo/copyright" "$source/LICENSE" || fail "copyright is not LICENSE"
gzip -dc "$work/root/usr/share/doc/kalo/changelog.gz" | head -n 1 |
  grep -q "^kalo ($(dpkg-deb -f "$deb" Version)) " || fail "the changelog's first entry is not this version"

# solves ROOT WHAT: ROOT/usr/bin/kalo solves the installed example exactly
# as its end-to-end case says.
solves() {
  "$1/usr/bin/kalo" "$1/usr/share/kalo/examples/$example.txt" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" = 0 ] || fail "$2: exit status $status: $(cat "$work/err")"
  cmp -s "$work/out" "$source/tests/cases/examples/$example/stdout" || fail "$2: stdout differs"
}

solves "$work/root" "unpacked program"

# dpkg itself installs the package under a root of the test's own, with its
# own empty database, excluding share/man and share/doc as minimal images
# do.  Nothing of the real system's is touched: no log, no triggers (the
# private database knows no other package, so the dependencies are forced).
if command -v dpkg >/dev/null; then
  minimal=$work/minimal
  mkdir -p "$minimal/var/lib/dpkg/info" "$minimal/var/lib/dpkg/updates"
  : >"$minimal/var/lib/dpkg/status"
  not_root=()
  [ "$(id -u)" = 0 ] || not_root=(--force-not-root)
  dpkg --root="$minimal" --log=/dev/null "${not_root[@]}" --force-depends \
    --path-exclude='/usr/share/man/*' --path-exclude='/usr/share/doc/*' -i "$deb" \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i with the path-excludes"; }
  for f in usr/share/man/man1/kalo.1.gz usr/share/doc/kalo/copyright; do
    [ -e "$minimal/$f" ] && fail "dpkg's path-exclude left $f in place"
  done
  solves "$minimal" "installed without share/man and share/doc"
  printf '.\\" altered\n' >>"$minimal/usr/share/kalo/kalo.1"
  "$minimal/usr/bin/kalo" "$minimal/usr/share/kalo/examples/$example.txt" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  printf '\nIntegrity error: share/kalo/kalo.1 is missing or altered.\n' >"$work/want"
  [ "$status" = 3 ] || fail "an altered share/kalo/kalo.1: exit status $status, expected 3"
  cmp -s "$work/err" "$work/want" || fail "an altered share/kalo/kalo.1: stderr is '$(cat -A "$work/err")'"
else
  echo "dpkg is missing: the package was not installed with the path-excludes"
fi

if command -v lintian >/dev/null; then
  for d in "$deb" "$lib" "$dev" "$py"; do
    lintian --pedantic --fail-on error,warning "$d" >"$work/lintian" 2>&1 ||
      fail "lintian on $(basename "$d"): $(grep -v 'running with root privileges' "$work/lintian")"
    grep -v 'running with root privileges' "$work/lintian"
  done
else
  echo "lintian is not installed: the package's contents were checked without it"
fi

exit $failed
