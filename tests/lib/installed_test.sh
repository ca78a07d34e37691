#!/usr/bin/env bash
# The library as a program outside uses it: installed into a temporary
# prefix by `cmake --install`, found through its pkg-config file, the
# installed example (unique.c) built against the shared library and against
# the static one, both run on a few puzzles.  The shared library carries its
# SONAME and exports the interface's functions only.
#
#   installed_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

pc=$(find "$prefix" -name kalo.pc)
[ -n "$pc" ] || { echo "FAIL: no kalo.pc installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
for f in include/kalo.h share/man/man3/kalo.3.gz share/doc/libkalo-dev/examples/unique.c; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in libkalo.so libkalo.so.0 libkalo.a; do
  [ -e "$libdir/$f" ] || fail "not installed: $libdir/$f"
done
gzip -dc "$prefix/share/man/man3/kalo.3.gz" | cmp -s - "$source/docs/kalo.3" || fail "installed kalo.3 differs"
cmp -s "$prefix/share/doc/libkalo-dev/examples/unique.c" "$source/examples/api/unique.c" ||
  fail "installed unique.c differs"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion kalo)" = 0.91 ] || fail "pkg-config --modversion: $(pkg-config --modversion kalo)"
[ "$(pkg-config --variable=prefix kalo)" = "$prefix" ] || fail "kalo.pc names another prefix"

soname=$(objdump -p "$libdir/libkalo.so.0" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libkalo.so.0 ] || fail "SONAME is '$soname'"
nm -D --defined-only "$libdir/libkalo.so.0" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | sed 's/@.*//' |
  sort >"$work/exported"
grep -v '^kalo_' "$work/exported" >"$work/foreign" && fail "exported beside kalo_*: $(tr '\n' ' ' <"$work/foreign")"
for f in new free set_output set_solution set_threads solve solve_file stop progress version set_limit set_reports \
         count; do
  grep -qx "kalo_$f" "$work/exported" || fail "not exported: kalo_$f"
done
# Each call in the version node that brought it, the later node holding the
# earlier: a program built against KALO_0 alone must still find its calls.
objdump -T "$libdir/libkalo.so.0" | awk '$NF ~ /^kalo_/ { print $NF, $(NF - 1) }' | sort >"$work/versions"
for f in new free set_output set_solution set_poll set_threads solve solve_file stop progress version; do
  grep -qx "kalo_$f KALO_0" "$work/versions" || fail "kalo_$f is not in KALO_0: $(grep "kalo_$f " "$work/versions")"
done
for f in set_limit set_reports count; do
  grep -qx "kalo_$f KALO_0.1" "$work/versions" || fail "kalo_$f is not in KALO_0.1: $(grep "kalo_$f " "$work/versions")"
done
[ "$(objdump -p "$libdir/libkalo.so.0" | awk '$NF == "KALO_0.1" { getline; print $1 }')" = KALO_0 ] ||
  fail "KALO_0.1 does not hold KALO_0"

printf '%s\n' 'SEND+MORE=MONEY S>0 M>0' 'A+B=C' 'A+B=A+B+1' 'A+' 'ABCDE+FGHIJ=99999 ABCDE>FGHIJ' >"$work/puzzles"
printf '%s\n' '1 SEND+MORE=MONEY S>0 M>0' '2 A+B=C' '0 A+B=A+B+1' 'error 2 A+' \
  '2 ABCDE+FGHIJ=99999 ABCDE>FGHIJ' >"$work/want"

example=$prefix/share/doc/libkalo-dev/examples/unique.c
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/unique" "$example" $(pkg-config --cflags --libs kalo) \
  -Wl,-rpath,"$libdir" || fail "unique.c does not build against libkalo.so"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/unique-static" "$example" $(pkg-config --cflags kalo) \
  -L"$libdir" -Wl,-Bstatic -lkalo -Wl,-Bdynamic $(pkg-config --static --libs-only-other --libs-only-l kalo |
  sed 's/-lkalo//') || fail "unique.c does not build against libkalo.a"
for program in unique unique-static; do
  [ -x "$work/$program" ] || continue
  "$work/$program" <"$work/puzzles" >"$work/got" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "$program: exit status $status: $(cat "$work/err")"
  cmp -s "$work/got" "$work/want" || fail "$program printed: $(cat "$work/got")"
done
ldd "$work/unique" | grep -q "$libdir/libkalo.so.0" || fail "unique does not load the installed libkalo.so.0"
ldd "$work/unique-static" | grep -q libkalo && fail "unique-static loads libkalo"

exit $failed
