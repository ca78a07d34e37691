#!/usr/bin/env bash
# Builds the keyboard benchmark and runs it on a built KALO:
#   bench/keyboard/run.sh [KALO] [RUNS]
# KALO defaults to build/bin/kalo (make build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kalo=${1:-$here/../../build/bin/kalo}
runs=${2:-7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I "$here/../../tests" -I "$here/../../src" -o "$out/keyboard_bench" \
  "$here/keyboard_bench.cc" -lutil
"$out/keyboard_bench" "$kalo" "$runs"
