#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs
# them.
#   fuzz/run.sh --check                    exit 0 when clang can link a libFuzzer program
#   fuzz/run.sh BUILD_DIR SECONDS          both targets one after the other, the time split
#   fuzz/run.sh --campaign BUILD_DIR SECONDS PIPELINE_WORKERS EXPR_WORKERS
#                                          both targets at once, each on its workers, for
#                                          SECONDS; then the kept corpus is merged afresh
#   (FUZZ_SANITIZERS sets the sanitizers of the first two modes; default address,undefined;
#   FUZZ_TRACE_CMP=OFF leaves out the comparisons' hooks, some six times faster)
#   fuzz/run.sh --tsan BUILD_DIR SECONDS   the pipeline target under ThreadSanitizer, which
#                                          also runs each input on four workers: every kept
#                                          input first, then new ones for SECONDS
# The inputs start from the kept corpus (fuzz/corpus/NAME), the examples and
# the end-to-end cases' puzzles; what the fuzzer learns stays in
# BUILD_DIR/corpus, and a finding is written to BUILD_DIR/findings (keep it
# as a regression case).  A campaign ends by minimizing BUILD_DIR/corpus and
# the kept corpus into fuzz/corpus (-merge=1) and prints the executions and
# the features of each target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" = "--check" ]; then
  command -v clang++ >/dev/null || exit 1
  probe="$(mktemp -d)"
  trap 'rm -rf "$probe"' EXIT
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) { return 0; }' >"$probe/p.cc"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cc" -o "$probe/p" >/dev/null 2>&1
  exit $?
fi

campaign=0
tsan=0
if [ "${1:-}" = "--campaign" ]; then
  campaign=1
  shift
elif [ "${1:-}" = "--tsan" ]; then
  tsan=1
  shift
fi
build="${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}"
seconds="${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}"
workers_pipeline="${3:-1}"
workers_expr="${4:-1}"
jobs="$(nproc 2>/dev/null || echo 2)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

sanitizers="${FUZZ_SANITIZERS:-address,undefined}"  # a long campaign may take undefined alone, for speed
targets=(fuzz_pipeline fuzz_expr)
if [ "$tsan" = 1 ]; then
  sanitizers=thread
  targets=(fuzz_pipeline)
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DKALO_FUZZ=ON -DKALO_FUZZ_SANITIZERS="$sanitizers" \
  -DKALO_FUZZ_TRACE_CMP="${FUZZ_TRACE_CMP:-ON}" -DKALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

# Seeds: every example, every case's puzzle and every kept regression, each
# under its digest.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/findings"
{
  find "$root/examples" -type f
  find "$root/tests/cases" -type f -name puzzle
  find "$root/fuzz/regressions" -type f
} | while IFS= read -r f; do
  sum="$(sha1sum <"$f")"
  cp "$f" "$seeds/${sum%% *}"
done

fuzz_options() {  # NAME: the options both modes share
  local name="$1"
  printf '%s\n' -timeout=10 -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    "-artifact_prefix=$build/findings/$name-"
  [ -f "$root/fuzz/$name.dict" ] && printf '%s\n' "-dict=$root/fuzz/$name.dict"
  return 0
}

# The last figures a log holds: executions and features.
log_figures() {
  local runs ft
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$@" | awk '{s += $1} END {print s + 0}')"
  ft="$(grep -ho ' ft: [0-9]*' "$@" | tail -1 | tr -dc 0-9)"
  echo "${runs} runs, ${ft:-?} features"
}

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0

if [ "$tsan" = 1 ]; then
  # The fuzzer's coverage counters are plain bytes that every thread bumps;
  # the sanitizer places them at the symbol __TMC_END__ and only they are
  # let pass (fuzz/tsan.supp).
  export TSAN_OPTIONS="halt_on_error=1:suppressions=$root/fuzz/tsan.supp"
  corpus="$build/corpus/pipeline"
  kept="$root/fuzz/corpus/pipeline"
  mkdir -p "$corpus"
  log="$build/fuzz_pipeline_tsan.log"
  mapfile -t options < <(fuzz_options pipeline)
  dirs=("$corpus" "$seeds")
  [ -d "$kept" ] && dirs+=("$kept")
  echo "fuzz pipeline under tsan: ${seconds}s after $(find "${dirs[@]}" -type f | wc -l) inputs"
  set +e
  "$build/fuzz/fuzz_pipeline" -max_total_time="$seconds" "${options[@]}" "${dirs[@]}" >"$log" 2>&1 </dev/null
  rc=$?
  set -e
  echo "fuzz pipeline under tsan: exit $rc, $(log_figures "$log")"
  if [ "$rc" -ne 0 ]; then
    echo "fuzz pipeline under tsan: a finding; the log's last lines ($log):"
    tail -60 "$log"
    status=1
  fi
  exit "$status"
fi

if [ "$campaign" = 0 ]; then
  half=$(( (seconds + 1) / 2 ))
  for name in pipeline expr; do
    corpus="$build/corpus/$name"
    kept="$root/fuzz/corpus/$name"
    mkdir -p "$corpus"
    log="$build/fuzz_$name.log"
    mapfile -t options < <(fuzz_options "$name")
    dirs=("$corpus" "$seeds")
    [ -d "$kept" ] && dirs+=("$kept")
    echo "fuzz $name: ${half}s, $(find "${dirs[@]:1}" -type f | wc -l) seeds, $(find "$corpus" -type f | wc -l) in corpus"
    set +e
    "$build/fuzz/fuzz_$name" -max_total_time="$half" "${options[@]}" "${dirs[@]}" >"$log" 2>&1 </dev/null
    rc=$?
    set -e
    echo "fuzz $name: exit $rc, $(log_figures "$log"), $(find "$corpus" -type f | wc -l) in corpus"
    if [ "$rc" -ne 0 ]; then
      echo "fuzz $name: a finding; the log's last lines ($log):"
      tail -40 "$log"
      status=1
    fi
  done
  exit "$status"
fi

# A campaign: each target on its own workers, all at once, in libFuzzer's
# fork mode: the workers are child processes that share the corpus, and a
# finding is kept in BUILD_DIR/findings while the campaign goes on.
pids=()
for name in pipeline expr; do
  workers="workers_$name"
  workers="${!workers}"
  [ "$workers" -gt 0 ] || continue
  corpus="$build/corpus/$name"
  kept="$root/fuzz/corpus/$name"
  mkdir -p "$corpus" "$build/logs"
  mapfile -t options < <(fuzz_options "$name")
  dirs=("$corpus" "$seeds")
  [ -d "$kept" ] && dirs+=("$kept")
  echo "fuzz $name: ${seconds}s on $workers workers, $(find "$corpus" -type f | wc -l) in corpus"
  ( cd "$build/logs" && exec "$build/fuzz/fuzz_$name" -fork="$workers" -ignore_crashes=1 \
      -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" "${options[@]}" "${dirs[@]}" \
      >"$build/logs/$name.log" 2>&1 </dev/null ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
for name in pipeline expr; do
  log="$build/logs/$name.log"
  [ -f "$log" ] || continue
  last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)"
  echo "fuzz $name: ${last%%:*} runs, features ${last#* ft: }, findings: $(find "$build/findings" -name "$name-*" | wc -l)" | sed 's/ corp:.*,/,/'
  kept="$root/fuzz/corpus/$name"
  fresh="$build/merged/$name"
  rm -rf "$fresh"
  mkdir -p "$fresh"
  dirs=("$build/corpus/$name")
  [ -d "$kept" ] && dirs+=("$kept")
  mapfile -t options < <(fuzz_options "$name")
  "$build/fuzz/fuzz_$name" -merge=1 "${options[@]}" "$fresh" "${dirs[@]}" >"$build/merge_$name.log" 2>&1 </dev/null
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$fresh"/* "$kept"/
  echo "fuzz $name: kept $(find "$kept" -type f | wc -l) inputs, $(du -sk "$kept" | cut -f1) KB," \
    "$(grep -o 'ft: [0-9]*' "$build/merge_$name.log" | tail -1)"
done
exit "$status"
