#!/usr/bin/env bash
# A condition that holds under every assignment of ten letters: 3,628,800
# reports, checked by their count, the first and the last, not byte for byte.
# The reports' texts and the expected reports come from the tests' writer
# of reports, tests/support/reports.py.
set -euo pipefail
kalo=$1
reports=$(dirname "$0")/../support/reports.py
python=/usr/bin/python3
[ -x "$python" ] || python=python3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'ABCDEFGHIJ=ABCDEFGHIJ\n' >"$dir/puzzle"
"$python" "$reports" report 1 ABCDEFGHIJ 0123456789 '0123456789 = 0123456789' >"$dir/want_first"
{ "$python" "$reports" report 3628800 ABCDEFGHIJ 9876543210 '9876543210 = 9876543210'
  "$python" "$reports" text closing_found; } >"$dir/want_last"
heading=$("$python" "$reports" text report_heading)
first_lines=$(wc -l <"$dir/want_first")
last_lines=$(wc -l <"$dir/want_last")
# One pass: count the reports, keep the lines of the first one and of the
# last one with the closing line.
"$kalo" "$dir/puzzle" </dev/null 2>"$dir/err" |
  awk -v first="$dir/first" -v last="$dir/last" -v heading="$heading" -v f="$first_lines" -v l="$last_lines" '
  index($0, heading) == 1 { count++ }
  NR <= f { print > first }
  { ring[NR % l] = $0 }
  END {
    for (i = NR - l + 1; i <= NR; i++) print ring[i % l] > last
    print count
  }' >"$dir/count"
count=$(cat "$dir/count")

fail=0
check() {
  if [ "$2" != "$3" ]; then
    printf '%s differs:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
check count 3628800 "$count"
check first "$(cat "$dir/want_first")" "$(cat "$dir/first")"
check last "$(cat "$dir/want_last")" "$(cat "$dir/last")"
check stderr "$(printf 'KALO 0.91\nParsing...\nABCDEFGHIJ=ABCDEFGHIJ\nThinking...\n')" "$(cat "$dir/err")"
exit $fail
