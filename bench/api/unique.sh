#!/usr/bin/env bash
# 10,000 generated two-word sums checked for a unique solution: the example
# examples/api/unique.c in one process through libkalo, against one run of
# the program for each, both on one core (taskset), side by side.  The two
# must agree on every puzzle (0, 1, or 2 for two or more solutions).
#
#   unique.sh BUILD_DIR [COUNT]      (a Release build with the library)
set -eu
build=$1
count=${2:-10000}
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
report_heading=$(python3 "$source/tests/support/reports.py" text report_heading)  # a report's first line begins so

python3 "$source/bench/api/sums.py" "$count" 27 >"$work/sums"
cc -O2 -o "$work/unique" "$source/examples/api/unique.c" -I"$source/include" -L"$build/lib" -lkalo \
  -Wl,-rpath,"$build/lib"
mkdir "$work/files"
split -l 1 -a 5 -d "$work/sums" "$work/files/p"

# The program once for each file, its output kept; counted afterwards.
cat >"$work/each.sh" <<SH
export KALO_THREADS=1
for f in "$work"/files/p*; do
  "$build/bin/kalo" "\$f" >"\$f.out" 2>/dev/null </dev/null
done
SH

start=$(date +%s.%N)
taskset -c "$core" "$work/unique" <"$work/sums" >"$work/unique.out"
mid=$(date +%s.%N)
taskset -c "$core" bash "$work/each.sh"
end=$(date +%s.%N)
for f in "$work"/files/p?????; do
  n=$(awk -v h="$report_heading" 'index($0, h) == 1 { n++ } END { print n + 0 }' "$f.out")
  [ "$n" -gt 2 ] && n=2
  echo "$n $(cat "$f")"
done >"$work/program.out"
cmp -s "$work/unique.out" "$work/program.out" || { echo "the two disagree"; diff "$work/unique.out" "$work/program.out" | head; exit 1; }
python3 - "$start" "$mid" "$end" "$count" "$work/unique.out" <<'PY'
import sys
start, mid, end, count, out = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
lib, prog = mid - start, end - mid
tally = {}
for line in open(out):
    tally[line.split()[0]] = tally.get(line.split()[0], 0) + 1
print(f"{count} sums ({', '.join(f'{v} with {k}' for k, v in sorted(tally.items()))})")
print(f"unique (one process, libkalo): {lib:.3f} s, {lib / count * 1e3:.4f} ms a puzzle")
print(f"the program, once a puzzle:    {prog:.3f} s, {prog / count * 1e3:.4f} ms a puzzle")
print(f"ratio: {prog / lib:.1f}x")
PY
