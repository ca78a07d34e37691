#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs
# them one after the other, the time split between them.
#   fuzz/run.sh --check          exit 0 when clang can link a libFuzzer program
#   fuzz/run.sh BUILD_DIR SECONDS
# The seed corpus is made afresh from examples/ and the end-to-end cases'
# puzzles; what the fuzzer learns stays in BUILD_DIR/corpus, and a finding is
# written to BUILD_DIR/findings (keep it as a regression case).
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

build="${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}"
seconds="${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}"
jobs="$(nproc 2>/dev/null || echo 2)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DKALO_FUZZ=ON -DKALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_pipeline fuzz_expr >/dev/null

# Seeds: every example and every case's puzzle, each under its digest.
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

half=$(( (seconds + 1) / 2 ))
status=0
for name in pipeline expr; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  log="$build/fuzz_$name.log"
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  echo "fuzz $name: ${half}s, $(find "$seeds" -type f | wc -l) seeds, $(find "$corpus" -type f | wc -l) in corpus"
  set +e
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$name" -max_total_time="$half" -timeout=10 -rss_limit_mb=4096 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "${dict[@]}" \
    "$corpus" "$seeds" >"$log" 2>&1 </dev/null
  rc=$?
  set -e
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  echo "fuzz $name: exit $rc, ${runs:-?} runs, $(find "$corpus" -type f | wc -l) in corpus"
  if [ "$rc" -ne 0 ]; then
    echo "fuzz $name: a finding; the log's last lines ($log):"
    tail -40 "$log"
    status=1
  fi
done
exit "$status"
