#!/usr/bin/env bash
# The start-up check on a copy of the staged tree: the copy runs from where
# it lies; an altered file, a missing file, a damaged or missing manifest
# each stop it before the banner with the file's name and status 3.
#
#   integrity_test.sh BUILD/bin/kalo
set -u
prefix=$(cd "$(dirname "$1")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# A fresh copy of the staged tree at $work/p.
fresh_copy() {
  rm -rf "$work/p"
  mkdir -p "$work/p"
  cp -a "$prefix/bin" "$prefix/share" "$work/p/"
}

# expect_refusal WHAT NAME: the copy must stop with NAME's message alone.
expect_refusal() {
  "$work/p/bin/kalo" "$work/p/share/kalo/examples/send_more_money.txt" \
    >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  printf '\nIntegrity error: %s is missing or altered.\n' "$2" >"$work/want"
  [ "$status" = 3 ] || fail "$1: exit status $status, expected 3"
  cmp -s "$work/err" "$work/want" || fail "$1: stderr is '$(cat -A "$work/err")'"
  [ -s "$work/out" ] && fail "$1: stdout is not empty"
}

fresh_copy
"$work/p/bin/kalo" "$work/p/share/kalo/examples/send_more_money.txt" >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" = 0 ] || fail "untouched copy: exit status $status: $(cat "$work/err")"
grep -q '^No more solutions\.$' "$work/out" || fail "untouched copy: no closing line"

# Started through a symbolic link from elsewhere, it still finds its files.
ln -s "$work/p/bin/kalo" "$work/link"
"$work/link" "$work/p/share/kalo/examples/send_more_money.txt" >/dev/null 2>&1 </dev/null
status=$?
[ "$status" = 0 ] || fail "through a link: exit status $status"

fresh_copy
printf ' ' >>"$work/p/share/kalo/examples/send_more_money.txt"
expect_refusal "an altered example" share/kalo/examples/send_more_money.txt

fresh_copy
rm "$work/p/share/kalo/README.md"
expect_refusal "a missing README" share/kalo/README.md

fresh_copy
printf '\0' >>"$work/p/bin/kalo"
expect_refusal "an altered program" bin/kalo

fresh_copy
: >"$work/p/share/man/man1/kalo.1.gz"
expect_refusal "an emptied manual page" share/man/man1/kalo.1.gz

fresh_copy
rm "$work/p/share/kalo/kalo.sha256"
expect_refusal "a missing manifest" share/kalo/kalo.sha256

fresh_copy
: >"$work/p/share/kalo/kalo.sha256"
expect_refusal "an empty manifest" share/kalo/kalo.sha256

fresh_copy
sed -i '1s/^./-/' "$work/p/share/kalo/kalo.sha256"
expect_refusal "a damaged manifest line" share/kalo/kalo.sha256

# A renamed file is missing under its listed name.
fresh_copy
mv "$work/p/share/kalo/examples" "$work/p/share/kalo/samples"
expect_refusal "a renamed folder" "$(sed -n 's|^[0-9a-f]*  \(share/kalo/examples/.*\)|\1|p' \
  "$work/p/share/kalo/kalo.sha256" | head -n 1)"

exit $failed
