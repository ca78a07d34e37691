#!/bin/bash
# Times the puzzles of a file in process, side by side: two builds of the
# library (two trees with their build folders), run in turn, each run
# solving every puzzle `rounds` times (time_each.cc); then each puzzle's
# median over the runs of each build, their ratio, and the totals.
#
#   bench/wrapping/run.sh BASE_TREE NEW_TREE [PUZZLES] [RUNS] [ROUNDS]
#
# A tree's library is TREE/build/lib/libkalo.a (a release build); PUZZLES
# defaults to bench/wrapping/puzzles.txt.  Extra environment for the new
# build's runs only: NEW_ENV (for example NEW_ENV="KALO_X=1"), and BASE_ENV.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
base=$1
new=$2
puzzles=${3:-$here/puzzles.txt}
runs=${4:-5}
rounds=${5:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in base new; do
    tree=${!side}
    g++ -std=c++20 -O2 -I"$tree/include" "$here/time_each.cc" "$tree/build/lib/libkalo.a" -lpthread \
        -o "$work/time_$side"
done
for ((r = 0; r < runs; r++)); do
    env ${BASE_ENV:-} "$work/time_base" "$puzzles" "$rounds" > "$work/base.$r"
    env ${NEW_ENV:-} "$work/time_new" "$puzzles" "$rounds" > "$work/new.$r"
done
/usr/bin/python3 - "$work" "$runs" <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def read(side):
    per = []
    for r in range(runs):
        per.append([l.rstrip("\n") for l in open(f"{work}/{side}.{r}") if not l.startswith("total")])
    out = []
    group = "(no group)"
    for i, line in enumerate(per[0]):
        if line.startswith("#"):
            group = line[2:]
            continue
        times = [float(p[i].split()[0]) for p in per]
        count, text = line.split(None, 2)[1:]
        out.append((statistics.median(times), count, text, group))
    return out
base, new = read("base"), read("new")
print(f"{'base us':>10} {'new us':>10} {'new/base':>8} {'sols':>5}  puzzle")
group = None
for (tb, cb, text, g), (tn, cn, _, _) in zip(base, new):
    if g != group:
        print("# " + g)
        group = g
    flag = "" if cb == cn else f"  (solutions {cb} against {cn})"
    print(f"{tb:10.1f} {tn:10.1f} {tn / tb:8.2f} {cn:>5}  {text[:70]}{flag}")
print()
print(f"{'group':<70} {'puzzles':>7} {'base median':>11} {'new median':>10} {'new worst':>9}")
for g in dict.fromkeys(x[3] for x in base):
    b = [x[0] for x in base if x[3] == g]
    n = [x[0] for x in new if x[3] == g]
    print(f"{g[:70]:<70} {len(b):>7} {statistics.median(b):11.1f} {statistics.median(n):10.1f} {max(n):9.1f}")
print()
for name, f in (("total", sum), ("median", statistics.median), ("worst", max)):
    b = f(t for t, _, _, _ in base)
    n = f(t for t, _, _, _ in new)
    print(f"{name:>6}: base {b:.1f} us, new {n:.1f} us, new/base {n / b:.3f}")
PY
