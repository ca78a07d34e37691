#!/usr/bin/env bash
# Cross builds for other Debian architectures, run under qemu-user:
#   bash cmake/cross.sh ARCH...      (i386, armhf, arm64, s390x)
# builds the release program, the unit tests (the library's C test too)
# and the end-to-end runner for each ARCH in build-cross/ARCH with Debian's
# cross compiler, and runs under
# qemu the unit tests, every end-to-end case (on one thread and on four),
# the fuzz replays and the whole-process scripts that need neither a
# terminal nor the package tools (ctest labels unit, case and process).  The target's nettle
# and GoogleTest come from their .deb files,
# unpacked into build-cross/sysroot-ARCH (the archive here cannot install
# them beside the machine's own).  JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${CROSS_BUILD:-build-cross}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

triplet_of() {
  case $1 in
  i386) echo i686-linux-gnu ;;
  armhf) echo arm-linux-gnueabihf ;;
  arm64) echo aarch64-linux-gnu ;;
  s390x) echo s390x-linux-gnu ;;
  *) echo "cross.sh: no toolchain for $1" >&2; return 1 ;;
  esac
}

# The target's libraries, unpacked once (a stamp file says it is whole).
sysroot() {
  local arch=$1 dir=$out/sysroot-$1
  [ -f "$dir/.complete" ] && return 0
  if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [ "$arch" != "$(dpkg --print-architecture)" ]; then
    if [ "$(id -u)" != 0 ]; then
      echo "cross.sh: apt knows no $arch packages; as root: dpkg --add-architecture $arch && apt-get update" >&2
      exit 1
    fi
    dpkg --add-architecture "$arch"
  fi
  local debs=$out/debs-$arch
  rm -rf "$dir" "$debs"
  mkdir -p "$dir" "$debs"
  if ! (cd "$debs" && apt-get download -q "libnettle8:$arch" "nettle-dev:$arch" "libgtest-dev:$arch" >/dev/null 2>&1); then
    [ "$(id -u)" = 0 ] || { echo "cross.sh: cannot download the $arch packages; as root: apt-get update" >&2; exit 1; }
    apt-get update -qq </dev/null
    (cd "$debs" && apt-get download -q "libnettle8:$arch" "nettle-dev:$arch" "libgtest-dev:$arch" >/dev/null)
  fi
  for deb in "$debs"/*.deb; do
    dpkg -x "$deb" "$dir"
  done
  touch "$dir/.complete"
}

qemu_of() {
  case $1 in
  i386) echo qemu-i386 ;;
  armhf) echo qemu-arm ;;
  arm64) echo qemu-aarch64 ;;
  s390x) echo qemu-s390x ;;
  esac
}

missing=()
for arch in "$@"; do
  triplet=$(triplet_of "$arch")
  command -v "$triplet-g++" >/dev/null || missing+=("g++-$triplet")
  command -v "$(qemu_of "$arch")" >/dev/null || missing+=(qemu-user)
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "cross.sh: missing $(printf '%s\n' "${missing[@]}" | sort -u | paste -sd ' ');" \
       "as root: apt-get install $(printf '%s\n' "${missing[@]}" | sort -u | paste -sd ' ')" >&2
  exit 1
fi

for arch in "$@"; do
  sysroot "$arch"
  build=$out/$arch
  echo "== $arch: building in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
    -DKALO_CROSS_SYSROOT="$out/sysroot-$arch" >/dev/null
  cmake --build "$build" -j "$jobs" --target kalo kalo_stage kalo_tests kalo_c_api_test kalo_e2e fuzz_pipeline fuzz_expr
  echo "== $arch: testing under qemu"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -L "^(unit|case|process)$"
done
