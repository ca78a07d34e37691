#!/usr/bin/env bash
# The figures of the section "For puzzle setters" in bench/RESULTS.md, which
# it puts in place (make bench-setters):
#   - the library's solves with and without report text (no_reports.c), side
#     by side in one process, and their instructions under callgrind;
#   - the batch check, `python3 -m kalo check` against the library's example
#     unique.c, on 10,000 generated sums on one core;
#   - examples/python/make_puzzles.py: candidates per second on one core, on
#     every core and on a local Dask cluster (make_puzzles.sh).
# With BENCH_BASELINE=COMMIT the program of that commit is built beside and
# both count their instructions on the reports' puzzles, for the cost of the
# new calls to the default path.
#
#   setters.sh BUILD_DIR RESULTS_MD      (a Release build with the library)
set -eu
build=$(cd "$1" && pwd)
results=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
python=/usr/bin/python3
reports_puzzles=('ABCDEFGHIJ=ABCDEFGHIJ' 'ABCDEFGHIJ<0')

cc -O2 -o "$work/no_reports" "$source/bench/api/no_reports.c" -I"$source/include" -L"$build/lib" -lkalo \
  -Wl,-rpath,"$build/lib"
cc -O2 -o "$work/unique" "$source/examples/api/unique.c" -I"$source/include" -L"$build/lib" -lkalo \
  -Wl,-rpath,"$build/lib"

{
  echo "## For puzzle setters"
  echo
  echo "Measured on $(date -u '+%Y-%m-%d %H:%M UTC') at $(git -C "$source" rev-parse --short HEAD), $(nproc) cores" \
    "shared with other builds (load $(cut -d' ' -f1-3 /proc/loadavg) at the start)."
  echo
  echo "The library's solves without report text (\`kalo_set_reports(run, 0)\`), against the same solves with" \
    "it, one thread, both streams dropped, in one process (\`bench/api/no_reports.c\`: 21 runs of each," \
    "alternated, medians):"
  echo
  echo "| puzzle | solutions | with reports | without | ratio |"
  echo "| --- | ---: | ---: | ---: | ---: |"
  taskset -c "$core" "$work/no_reports" 21 "${reports_puzzles[@]}"
  if command -v valgrind >/dev/null; then
    echo
    echo "Instructions of one solve (callgrind, the whole process):"
    echo
    echo "| puzzle | with reports | without | ratio |"
    echo "| --- | ---: | ---: | ---: |"
    for p in "${reports_puzzles[@]}"; do
      for m in text count; do
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.$m" "$work/no_reports" ONE "$m" "$p" \
          >/dev/null 2>"$work/cg.$m.log"
        eval "$m=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.$m.log")"
      done
      # shellcheck disable=SC2154  # text and count are set by the eval above
      awk -v p="$p" -v t="$text" -v c="$count" \
        'BEGIN { printf "| `%s` | %d | %d | %.2fx |\n", p, t, c, t / c }'
    done
    if [ -n "${BENCH_BASELINE:-}" ]; then
      base_dir=$work/base
      mkdir "$base_dir"
      git -C "$source" archive "$BENCH_BASELINE" | tar -x -C "$base_dir"
      cmake -S "$base_dir" -B "$base_dir/b" -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=OFF >/dev/null
      cmake --build "$base_dir/b" -j "$(nproc)" --target kalo_stage >/dev/null
      echo
      echo "The program's default path, with reports, against $BENCH_BASELINE (callgrind, \`KALO_THREADS=1\`," \
        "standard output to /dev/null):"
      echo
      echo "| puzzle | $BENCH_BASELINE | this | this / $BENCH_BASELINE |"
      echo "| --- | ---: | ---: | ---: |"
      for p in "${reports_puzzles[@]}"; do
        printf '%s\n' "$p" >"$work/puzzle"
        for which in base this; do
          program=$build/bin/kalo
          [ "$which" = base ] && program=$base_dir/b/bin/kalo
          KALO_THREADS=1 valgrind --tool=callgrind --callgrind-out-file="$work/cg.$which" "$program" \
            "$work/puzzle" </dev/null >/dev/null 2>"$work/cg.$which.log"
          eval "$which=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.$which.log")"
        done
        # shellcheck disable=SC2154
        awk -v p="$p" -v b="$base" -v t="$this" \
          'BEGIN { printf "| `%s` | %d | %d | %.4fx |\n", p, b, t, t / b }'
      done
    fi
  fi

  echo
  echo "The batch check on 10,000 generated two-word sums (\`bench/api/sums.py\`), one core, wall time:" \
    "\`python3 -m kalo check\` against the library's example \`unique.c\`, both on the same file, their verdicts" \
    "compared line by line:"
  echo
  "$python" "$source/bench/api/sums.py" 10000 27 >"$work/sums"
  start=$(date +%s.%N)
  taskset -c "$core" "$work/unique" <"$work/sums" >"$work/unique.out"
  mid=$(date +%s.%N)
  KALO_LIBRARY=$build/lib/libkalo.so.0 PYTHONPATH=$source/python PYTHONDONTWRITEBYTECODE=1 \
    taskset -c "$core" "$python" -m kalo check "$work/sums" >"$work/check.out"
  end=$(date +%s.%N)
  paste -d ' ' <(cut -f1 "$work/check.out" | sed 's/^2+$/2/') <(cut -f3 "$work/check.out") |
    cmp -s - "$work/unique.out" || { echo "setters: check and unique disagree" >&2; exit 1; }
  awk -v a="$start" -v b="$mid" -v c="$end" 'BEGIN {
    printf "- `unique.c`: %.3f s, %.1f us a puzzle\n- `python3 -m kalo check`: %.3f s, %.1f us a puzzle (%.1fx)\n",
      b - a, (b - a) * 100, c - b, (c - b) * 100, (c - b) / (b - a) }'

  echo
  echo "\`examples/python/make_puzzles.py\` on sums of three of 60 made-up words (\`bench/api/words.py\`," \
    "\`-k 3 --task 1\`), wall time from the script's own figures (the Dask row with the start of its local cluster); all kept the same puzzles:"
  echo
  echo "| where | figures | against one core |"
  echo "| --- | --- | ---: |"
  bash "$source/bench/api/make_puzzles.sh" "$build" 60
} >"$work/section"

# In place of the section before, or after the library's.
"$python" "$source/bench/format.py" --splice "$results" "## For puzzle setters" "## Input scaling" "$work/section"
cat "$work/section"
