#!/usr/bin/env bash
# Installs the Debian packages that a make target needs and that are not
# installed yet.  As root it runs apt-get; as anyone else it prints the one
# `apt-get install` line to run as root and stops with status 1.  With
# nothing missing it says nothing.
#
#   tools/install-deps.sh PURPOSE...
#
# `make run` asks for build, `make check` for build and test, `make test`
# for build, test, fuzz, test-cross-gate, wasm-core and web, `make web` for
# web, `make bench-field` for bench-field.  Each purpose is one list below: a new one is a
# new line there, named by the make target that needs it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A packages=(
  [build]="g++ cmake make pkg-config nettle-dev"
  # GoogleTest; groff for the manual page check; lintian, and dpkg-dev's
  # dpkg-shlibdeps for the package's dependencies, for the package check;
  # pytest, Hypothesis and Dask's distributed for the Python module's tests, venv
  # and setuptools for its pip install.
  [test]="libgtest-dev groff-base lintian dpkg-dev python3 python3-pytest python3-hypothesis python3-distributed python3-venv python3-setuptools"
  # clang, and below its fuzzer runtime.
  [fuzz]="clang"
  # gcovr for make coverage's report.
  [coverage]="gcovr"
  # qemu-user and the cross compilers of the gate's runs (i386, s390x);
  # make test-cross adds armel, armhf, arm64, mips64el, ppc64el and
  # riscv64, whose nettle is built from Debian's source package where the
  # archive has no riscv64 (Debian 12): dpkg-dev unpacks it and gives the
  # build flags, googletest brings GoogleTest's sources.
  [test-cross-gate]="qemu-user g++-i686-linux-gnu g++-s390x-linux-gnu"
  [test-cross]="qemu-user g++-i686-linux-gnu g++-s390x-linux-gnu g++-arm-linux-gnueabi
                g++-arm-linux-gnueabihf g++-aarch64-linux-gnu g++-mips64el-linux-gnuabi64
                g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu dpkg-dev googletest"
  # em++; Debian's emcc finds acorn through node-acorn.
  [wasm-core]="emscripten node-acorn"
  # make bench-field: the build, git for the base build's sources, Python for
  # the collection and its checks, valgrind for its instruction counts.
  [bench-field]="g++ cmake make pkg-config nettle-dev git python3 valgrind"
  # make web, and its browser tests (npm below, where the nodejs installed
  # does not bring it).
  [web]="emscripten node-acorn nodejs chromium-headless-shell"
)

purposes=$(printf '%s\n' "${!packages[@]}" | sort | paste -sd ' ')
[ "$#" -gt 0 ] || { echo "usage: tools/install-deps.sh PURPOSE... ($purposes)" >&2; exit 2; }
for purpose; do
  [ -n "${packages[$purpose]+set}" ] || { echo "install-deps: no purpose '$purpose' ($purposes)" >&2; exit 2; }
done

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps: no dpkg here, so nothing is checked; the packages are Debian's:" >&2
  for purpose; do echo "  $purpose: ${packages[$purpose]}" >&2; done
  exit 0
fi

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
add_missing() {
  local pkg
  for pkg; do
    installed "$pkg" || [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
  done
}
for purpose; do
  # shellcheck disable=SC2086  # a list of names
  add_missing ${packages[$purpose]}
done

as_root=no
[ "$(id -u)" = 0 ] && as_root=yes
updated=no
update_once() {
  if [ "$as_root" = yes ] && [ "$updated" = no ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
    updated=yes
  fi
}

# The fuzzer runtime belongs to the clang that is (or will be) installed:
# libclang-rt-N-dev from clang 14 on (Debian 12), inside
# libclang-common-N-dev before that.  apt-cache knows only what the last
# update listed, so as root one is made first when it knows nothing.
fuzzer_runtime() {
  local version
  if command -v clang++ >/dev/null; then
    version=$(clang++ -dumpversion | cut -d. -f1)
  else
    version=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  fi
  [ -n "$version" ] || return 0
  local pkg
  for pkg in "libclang-rt-$version-dev" "libclang-common-$version-dev"; do
    if apt-cache show "$pkg" >/dev/null 2>&1; then
      echo "$pkg"
      return 0
    fi
  done
}
if [[ " $* " == *" fuzz "* ]] && ! bash fuzz/run.sh --check; then
  runtime=$(fuzzer_runtime)
  if [ -z "$runtime" ]; then
    update_once
    runtime=$(fuzzer_runtime)
  fi
  if [ -n "$runtime" ]; then
    add_missing "$runtime"
  else
    echo "install-deps: no fuzzer runtime found for clang: the fuzz smoke will be skipped" >&2
  fi
fi

if [[ " $* " == *" web "* ]] && ! command -v npm >/dev/null; then
  add_missing npm
fi

[ "${#missing[@]}" -gt 0 ] || exit 0
if [ "$as_root" = no ]; then
  echo "Missing Debian packages; as root, run:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
update_once
echo "installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
