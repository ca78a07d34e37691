#!/usr/bin/env bash
# A condition that holds under every assignment of ten letters: 3,628,800
# reports, checked by their count, the first and the last, not byte for byte.
set -euo pipefail
kalo=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'ABCDEFGHIJ=ABCDEFGHIJ\n' >"$dir/puzzle"
# One pass: count the reports, keep the first four lines and the last five.
"$kalo" "$dir/puzzle" </dev/null 2>"$dir/err" | awk -v first="$dir/first" -v last="$dir/last" '
  /^Solution / { count++ }
  NR <= 4 { print > first }
  { ring[NR % 5] = $0 }
  END {
    for (i = NR - 4; i <= NR; i++) print ring[i % 5] > last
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
check first "$(printf 'Solution 1:\nA=0 B=1 C=2 D=3 E=4 F=5 G=6 H=7 I=8 J=9 \n0123456789 = 0123456789\n')" \
  "$(cat "$dir/first")"
check last "$(printf 'Solution 3628800:\nJ=0 I=1 H=2 G=3 F=4 E=5 D=6 C=7 B=8 A=9 \n9876543210 = 9876543210\n\nNo more solutions.\n')" \
  "$(cat "$dir/last")"
check stderr "$(printf 'KALO 0.91\nParsing...\nABCDEFGHIJ=ABCDEFGHIJ\nThinking...\n')" "$(cat "$dir/err")"
exit $fail
