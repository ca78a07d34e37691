#!/usr/bin/env bash
# pip install ./python as the module's README says, offline with Debian's
# setuptools, into a virtual environment of its own, from a copy of the
# folder (the build leaves its files beside the sources): the installed
# module, not the checkout's, then solves through the built library.
#
#   install_test.sh SOURCE_DIR LIBKALO
set -u
source=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/python" "$work/python"
/usr/bin/python3 -m venv --system-site-packages "$work/venv" || { echo "FAIL: python3 -m venv"; exit 1; }
"$work/venv/bin/pip" install -q --no-build-isolation --no-index "$work/python" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log"; echo "FAIL: pip install ./python"; exit 1; }
cd "$work" || exit 1
got=$(PYTHONDONTWRITEBYTECODE=1 KALO_LIBRARY=$library "$work/venv/bin/python" -c \
  'import kalo; print(kalo.__file__.startswith("'"$work/venv/"'"), kalo.count("A+B=C"))' 2>&1)
[ "$got" = "True 32" ] || { echo "FAIL: the installed module: $got"; exit 1; }
got=$(printf 'A+B=C\n' | KALO_LIBRARY=$library "$work/venv/bin/python" -m kalo check - 2>&1)
[ "$got" = "$(printf '2+\t\tA+B=C')" ] || { echo "FAIL: python -m kalo check: $got"; exit 1; }
echo "pip install ./python: the module solves from the virtual environment"
