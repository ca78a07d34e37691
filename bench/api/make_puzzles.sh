#!/usr/bin/env bash
# Candidates per second of examples/python/make_puzzles.py (sums of K=3
# made-up words, bench/api/words.py): in one process on one core (taskset),
# on a thread a core, on a process a core, and on a local Dask cluster of a
# worker process a core; all must keep the same puzzles.  Writes the table's
# rows.
#
#   make_puzzles.sh BUILD_DIR [WORDS]      (a Release build with the library)
set -eu
build=$1
count=${2:-60}
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
cores=$(nproc)
export KALO_LIBRARY=$build/lib/libkalo.so.0 PYTHONPATH=$source/python PYTHONDONTWRITEBYTECODE=1
python=/usr/bin/python3
script=$source/examples/python/make_puzzles.py

/usr/bin/python3 "$source/bench/api/words.py" "$count" 1 >"$work/words"
taskset -c "$core" $python "$script" "$work/words" -k 3 --task 1 >"$work/one" 2>"$work/one.err"
$python "$script" "$work/words" -k 3 --task 1 --threads "$cores" >"$work/all" 2>"$work/all.err"
$python "$script" "$work/words" -k 3 --task 1 --processes "$cores" >"$work/processes" 2>"$work/processes.err"
$python "$script" "$work/words" -k 3 --task 1 --local-cluster "$cores" >"$work/dask" 2>"$work/dask.err"
for m in all processes dask; do
  cmp -s "$work/one" "$work/$m" || { echo "make_puzzles: $m kept other puzzles than one core"; exit 1; }
done
rate() { sed -n 's/.* \([0-9]*\) candidates\/s$/\1/p' "$work/$1.err" | tail -1; }
figures() { grep 'candidates/s' "$work/$1.err" | tail -1; }
one=$(rate one)
echo "| one core, one process | $(figures one) | 1.0x |"
echo "| $cores threads, one process | $(figures all) | $(awk "BEGIN { printf \"%.1f\", $(rate all) / $one }")x |"
echo "| $cores processes (--processes) | $(figures processes) | $(awk "BEGIN { printf \"%.1f\", $(rate processes) / $one }")x |"
echo "| Dask local cluster, $cores worker processes | $(figures dask) | $(awk "BEGIN { printf \"%.1f\", $(rate dask) / $one }")x |"
