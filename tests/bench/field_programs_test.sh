#!/usr/bin/env bash
# The field collection's C programs (bench/field) on a sample of it, run
# with this build: the in-process driver's answers pass the checker, its
# timing mode gives every puzzle a line, and the process runner writes
# each puzzle's file and every run's status.  A planted wrong answer must
# fail the checker.
#
#   field_programs_test.sh SOURCE_DIR DRIVER EACH KALO
set -u
source=$1 driver=$2 each=$3 kalo=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
python=/usr/bin/python3
count=80

"$python" "$source/bench/field/generate.py" "$work/c" --count "$count" --jobs 1 >/dev/null ||
  { echo "FAIL: the generator"; exit 1; }
puzzles=$work/c/puzzles.tsv

"$driver" check "$puzzles" "$work/answers" 2>/dev/null || fail "driver check ends with $?"
"$python" "$source/bench/field/check.py" "$puzzles" "$work/answers" 2>"$work/check.err" ||
  fail "the checker finds KALO's answers wrong: $(cat "$work/check.err")"
[ "$(wc -l <"$work/answers")" = "$count" ] || fail "driver check answers $(wc -l <"$work/answers") puzzles of $count"

# A wrong digit in one answer, and a count of 2 in another.
awk -F'\t' -v OFS='\t' 'NR == 3 { d = substr($4, 3, 1); $4 = substr($4, 1, 2) (d + 1) % 10 substr($4, 4) }
                        NR == 5 { $3 = 2 } { print }' "$work/answers" >"$work/wrong"
if "$python" "$source/bench/field/check.py" "$puzzles" "$work/wrong" 2>"$work/wrong.err"; then
  fail "the checker passes planted wrong answers"
fi
for id in f00003 f00005; do
  grep -q "^check: KALO: $id: " "$work/wrong.err" || fail "the checker does not name $id: $(cat "$work/wrong.err")"
done
[ "$(grep -c '^check: KALO: f' "$work/wrong.err")" = 2 ] || fail "the checker names others: $(cat "$work/wrong.err")"

"$driver" time "$puzzles" "$work/times" 2>/dev/null || fail "driver time ends with $?"
awk -F'\t' 'NF != 3 || $2 != 0 || $3 !~ /^[0-9]+$/ { bad++ } END { exit bad > 0 || NR != '"$count"' }' \
  "$work/times" || fail "driver time writes: $(head -3 "$work/times")"
cut -f1 "$work/times" | cmp -s - <(cut -f1 "$puzzles") || fail "driver time's ids are not the collection's"

head -5 "$puzzles" >"$work/five"
mkdir "$work/files"
"$each" "$work/five" "$work/files" "$work/runs" "$kalo" "$kalo" || fail "each ends with $?"
awk -F'\t' 'NF != 5 || $2 != 0 || $4 != 0 { bad++ } END { exit bad > 0 || NR != 5 }' "$work/runs" ||
  fail "each writes: $(cat "$work/runs")"
while IFS=$'\t' read -r id _ _ _ _ text; do
  [ "$(cat "$work/files/$id.txt")" = "$text" ] || fail "each's file of $id is not its puzzle"
done <"$work/five"
"$each" "$work/five" "$work/files" "$work/false" /bin/false || fail "each ends with $? on /bin/false"
awk -F'\t' '$2 != 1 { bad++ } END { exit bad > 0 }' "$work/false" || fail "each hides a failed run: $(cat "$work/false")"

exit $failed
