#!/usr/bin/env bash
# The WebAssembly core in node: every case under tests/cases/examples, run
# by the core's program (build-wasm/kalo_wasm.js), must give the expected
# streams and status byte for byte, as the native program does.
#   tests/wasm/smoke.sh PROGRAM.js SOURCE_ROOT
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$2" && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
for dir in "$root"/tests/cases/examples/*/; do
  name=$(basename "$dir")
  if [ -f "$dir/args" ]; then
    mapfile -t args < <(sed -e "s|{root}|$root|g" -e "s|{dir}|$dir|g" -e "s|{puzzle}|$dir/puzzle|g" "$dir/args")
  else
    args=("$dir/puzzle")
  fi
  status=0
  (cd "$dir" && node "$program" "${args[@]}" >"$scratch/out" 2>"$scratch/err" </dev/null) || status=$?
  want=0
  [ -f "$dir/status" ] && want=$(cat "$dir/status")
  if cmp -s "$scratch/out" "${dir}stdout" 2>/dev/null || { [ ! -f "${dir}stdout" ] && [ ! -s "$scratch/out" ]; }; then
    out_ok=yes
  else
    out_ok=no
  fi
  if cmp -s "$scratch/err" "${dir}stderr" 2>/dev/null || { [ ! -f "${dir}stderr" ] && [ ! -s "$scratch/err" ]; }; then
    err_ok=yes
  else
    err_ok=no
  fi
  if [ "$out_ok" = yes ] && [ "$err_ok" = yes ] && [ "$status" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "wasm: examples/$name differs (stdout $out_ok, stderr $err_ok, status $status, expected $want)" >&2
    tail -c 300 "$scratch/err" >&2 || true
  fi
done
echo "wasm: $passed passed, $failed failed"
[ "$failed" = 0 ]
