#!/usr/bin/env bash
# Installs KALO into a temporary prefix and solves an installed example from
# there as a user who does not own the files (nobody, when the suite runs as
# root), so the read-only puzzle file must open.  Then a copy of the prefix
# elsewhere must run too, and an altered installed file must stop it.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
example=send_more_money_nonzero
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# run_as_user PROGRAM ARGS...: as nobody when root, else as ourselves.
run_as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

# solves DIR WHAT: the kalo under DIR solves the installed example exactly
# as its end-to-end case says.
solves() {
  run_as_user "$1/bin/kalo" "$1/share/kalo/examples/$example.txt" \
    >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" = 0 ] || fail "$2: exit status $status: $(cat "$work/err")"
  cmp -s "$work/out" "$source/tests/cases/examples/$example/stdout" || fail "$2: stdout differs"
  cmp -s "$work/err" "$source/tests/cases/examples/$example/stderr" || fail "$2: stderr differs"
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }

for f in bin/kalo share/man/man1/kalo.1.gz share/kalo/kalo.1 share/kalo/README.md share/kalo/kalo.sha256 \
         "share/kalo/examples/$example.txt" share/doc/kalo/copyright share/doc/kalo/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
(cd "$prefix" && sha256sum --quiet -c share/kalo/kalo.sha256) || fail "installed manifest does not match"
cmp -s "$prefix/share/kalo/README.md" "$source/README.md" || fail "installed README differs"
gzip -dc "$prefix/share/man/man1/kalo.1.gz" | cmp -s - "$source/docs/kalo.1" ||
  fail "installed manual page differs"
cmp -s "$prefix/share/kalo/kalo.1" "$source/docs/kalo.1" || fail "the manual page's copy in share/kalo differs"
cmp -s "$prefix/share/doc/kalo/copyright" "$source/LICENSE" || fail "installed copyright differs"
# share/man and share/doc may be left out when a system installs packages:
# the program must not need anything there.
grep -E '^[0-9a-f]{64} [ *]share/(man|doc)/' "$prefix/share/kalo/kalo.sha256" &&
  fail "the manifest lists a file under share/man or share/doc"
rm -r "$prefix/share/doc" "$prefix/share/man"

chmod -R a-w "$prefix"
if [ "$(id -u)" = 0 ]; then
  run_as_user test -w "$prefix/share/kalo/examples/$example.txt" && fail "nobody may write the puzzle"
fi
solves "$prefix" "installed"

# Relocatable: a copy of the prefix elsewhere runs as well.
cp -a "$prefix" "$work/moved"
solves "$work/moved" "copied prefix"

chmod u+w "$work/moved/share/kalo/examples/$example.txt"
printf '\n' >>"$work/moved/share/kalo/examples/$example.txt"
run_as_user "$work/moved/bin/kalo" "$work/moved/share/kalo/examples/$example.txt" \
  >"$work/out" 2>"$work/err" </dev/null
status=$?
printf '\nIntegrity error: share/kalo/examples/%s.txt is missing or altered.\n' "$example" >"$work/want"
[ "$status" = 3 ] || fail "altered install: exit status $status, expected 3"
cmp -s "$work/err" "$work/want" || fail "altered install: stderr is '$(cat -A "$work/err")'"

exit $failed
