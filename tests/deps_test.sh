#!/usr/bin/env bash
# tools/install-deps.sh against stand-ins for dpkg-query, apt-get, apt-cache,
# id and clang++ on PATH: it installs exactly what is missing, as root only,
# and otherwise names it in one apt-get line and stops.
#
#   deps_test.sh SOURCE_DIR
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# The stand-ins: INSTALLED lists the installed packages, UID_IS the user;
# apt-get logs each call to $work/apt.log, and `apt-get update` makes
# apt-cache know the fuzzer runtime.  clang++ is clang 14 without its
# fuzzer runtime: it links nothing.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done
case " $INSTALLED " in *" $pkg "*) printf installed ;; *) printf not-installed ;; esac
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "$UID_IS"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$WORK/apt.log"
[ "$1" = update ] && : >"$WORK/updated"
exit 0
EOF
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
[ "$1 $2" = "show libclang-rt-14-dev" ] && [ -e "$WORK/updated" ]
EOF
cat >"$work/bin/clang++" <<'EOF'
#!/bin/sh
[ "$1" = -dumpversion ] && { echo 14.0.6; exit 0; }
exit 1
EOF
chmod +x "$work/bin"/*

everything="g++ cmake make pkg-config nettle-dev libgtest-dev groff-base lintian dpkg-dev python3 python3-pytest python3-hypothesis python3-distributed python3-venv python3-setuptools clang"

# deps NAME UID INSTALLED WANT_STATUS WANT_APT WANT_STDERR PURPOSE...: a run
# as UID with INSTALLED installed must end with WANT_STATUS, make exactly
# the apt-get calls WANT_APT (one a line) and print what the pattern
# WANT_STDERR matches on stderr.
deps() {
  local name=$1 uid=$2 installed=$3 want_status=$4 want_apt=$5 want_err=$6
  shift 6
  rm -f "$work/apt.log" "$work/updated"
  : >"$work/apt.log"
  PATH="$work/bin:$PATH" WORK=$work UID_IS=$uid INSTALLED=$installed \
    bash "$source/tools/install-deps.sh" "$@" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, expected $want_status: $(cat "$work/err")"
  [ "$(cat "$work/apt.log")" = "$want_apt" ] || fail "$name: apt-get calls '$(cat "$work/apt.log")', expected '$want_apt'"
  # shellcheck disable=SC2053  # a pattern
  [[ "$(cat "$work/err")" == $want_err ]] || fail "$name: stderr '$(cat "$work/err")', expected '$want_err'"
}

deps "nothing missing" 1000 "$everything" 0 "" "" build test
deps "nothing missing as root" 0 "$everything" 0 "" "" build test
deps "missing, as a user" 1000 "cmake make pkg-config nettle-dev groff-base dpkg-dev python3 python3-pytest python3-hypothesis python3-distributed python3-venv python3-setuptools" 1 "" \
  "Missing Debian packages; as root, run:
  apt-get install g++ libgtest-dev lintian" build test
deps "missing, as root" 0 "cmake make pkg-config nettle-dev groff-base dpkg-dev python3 python3-pytest python3-hypothesis python3-distributed python3-venv python3-setuptools" 0 \
  "apt-get update -qq
apt-get install -y -qq g++ libgtest-dev lintian" "" build test
deps "only the purposes asked for" 1000 "cmake make pkg-config nettle-dev" 1 "" \
  "Missing Debian packages; as root, run:
  apt-get install g++" build
deps "the fuzzer runtime of the clang installed, after an update" 0 "$everything" 0 \
  "apt-get update -qq
apt-get install -y -qq libclang-rt-14-dev" "" build test fuzz
deps "an unknown purpose" 0 "$everything" 2 "" "install-deps: no purpose 'wasm' (*)" build wasm

exit $failed
