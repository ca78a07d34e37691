#!/usr/bin/env bash
# Cross builds for other Debian architectures, run under qemu-user:
#   bash cmake/cross.sh ARCH...      (i386, armel, armhf, arm64, mips64el,
#                                     ppc64el, riscv64, s390x)
# builds the release program, the unit tests (the library's C test too)
# and the end-to-end runner for each ARCH in build-cross/ARCH with Debian's
# cross compiler, and runs under
# qemu the unit tests, every end-to-end case (on one thread and on four),
# the fuzz replays and the whole-process scripts that need neither a
# terminal nor the package tools (ctest labels unit, case and process).  The target's nettle
# and GoogleTest come from their .deb files,
# unpacked into build-cross/sysroot-ARCH (the archive here cannot install
# them beside the machine's own); for an architecture that the machine's
# archive does not carry (riscv64 on Debian 12, where it is a port), they
# are built there from Debian's own sources.  JOBS sets the build's jobs.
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
  armel) echo arm-linux-gnueabi ;;
  armhf) echo arm-linux-gnueabihf ;;
  arm64) echo aarch64-linux-gnu ;;
  mips64el) echo mips64el-linux-gnuabi64 ;;
  ppc64el) echo powerpc64le-linux-gnu ;;
  riscv64) echo riscv64-linux-gnu ;;
  s390x) echo s390x-linux-gnu ;;
  *) echo "cross.sh: no toolchain for $1" >&2; return 1 ;;
  esac
}

# Whether the archives that apt knows carry ARCH (their Release files
# list the architectures; with no lists yet, root makes them first).
archive_has() {
  local lists=/var/lib/apt/lists
  if ! compgen -G "$lists/*Release" >/dev/null && [ "$(id -u)" = 0 ]; then
    apt-get update -qq </dev/null
  fi
  grep -qsE "^Architectures:(.* )?$1( |\$)" "$lists"/*Release
}

# The target's nettle and GoogleTest built from Debian's sources of the
# machine's release, with the target's Debian build flags, and installed
# where their .deb files would put them.  nettle's source package comes
# through apt-get source from a list of our own (apt checks it against
# the archive's signed index; the machine's apt state is not touched);
# GoogleTest's sources are those that the googletest package installs,
# the ones libgtest-dev is built from.  Public-key code (hogweed, which
# needs GMP) is left out: KALO takes only nettle's hashes.
sysroot_from_source() {
  local arch=$1 dir=$2 triplet multiarch work=$out/src-$1
  triplet=$(triplet_of "$arch")
  multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  [ -f /usr/src/googletest/CMakeLists.txt ] ||
    { echo "cross.sh: no GoogleTest sources for $arch; as root: apt-get install googletest" >&2; exit 1; }
  command -v dpkg-source >/dev/null ||
    { echo "cross.sh: no dpkg-source for $arch's nettle; as root: apt-get install dpkg-dev" >&2; exit 1; }
  rm -rf "$dir" "$work"
  mkdir -p "$dir" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts"
  local codename mirror=${KALO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" \
    >"$work/apt/sources.list"
  local apt=(apt-get -qq -o "Dir::Etc::SourceList=$work/apt/sources.list"
             -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
             -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=$(id -un)")
  echo "== $arch: the archive has no $arch packages; building nettle and GoogleTest from Debian's sources"
  if ! "${apt[@]}" update </dev/null ||
     ! (cd "$work" && "${apt[@]}" source --download-only nettle </dev/null >/dev/null); then
    echo "cross.sh: cannot fetch nettle's Debian sources from $mirror $codename (KALO_DEBIAN_MIRROR names another)" >&2
    exit 1
  fi
  # (Without the maintainers' keys dpkg-source cannot check the signature
  # itself, and says so: apt has checked every file.)
  dpkg-source -q -x "$work"/nettle_*.dsc "$work/nettle" 2>&1 >/dev/null | grep -vE 'gpgv|signature' >&2 || true
  [ -x "$work/nettle/configure" ] || { echo "cross.sh: nettle's sources did not unpack" >&2; exit 1; }
  # Debian's patch to the generated configure leaves it newer than the
  # header template, which make would then remake with autoheader.
  touch -r "$work/nettle/configure" "$work/nettle/config.h.in" "$work/nettle/stamp-h.in"
  (
    eval "$(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow dpkg-buildflags --export=sh)"
    cd "$work/nettle"
    ./configure -q --host="$triplet" --prefix=/usr --libdir="/usr/lib/$multiarch" \
      --enable-fat --disable-public-key --disable-documentation --disable-openssl >/dev/null
    make -s -j "$jobs" install-headers install-static install-shared-nettle install-pkgconfig \
      ARFLAGS=cr DESTDIR="$dir" >/dev/null
  )
  (
    eval "$(DEB_HOST_ARCH=$arch dpkg-buildflags --export=sh)"
    cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$work/googletest" -j "$jobs" >/dev/null
    DESTDIR=$dir cmake --install "$work/googletest" >/dev/null
  )
}

# The target's libraries, made once (a stamp file says it is whole).
sysroot() {
  local arch=$1 dir=$out/sysroot-$1
  [ -f "$dir/.complete" ] && return 0
  if ! archive_has "$arch"; then
    sysroot_from_source "$arch" "$dir"
    touch "$dir/.complete"
    return 0
  fi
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
  armel | armhf) echo qemu-arm ;;
  arm64) echo qemu-aarch64 ;;
  mips64el) echo qemu-mips64el ;;
  ppc64el) echo qemu-ppc64le ;;
  riscv64) echo qemu-riscv64 ;;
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
