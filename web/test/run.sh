#!/usr/bin/env bash
# The page's browser tests, as CTest runs them: builds the page (make web),
# installs the tests' packages from web/package-lock.json when they are not
# those already installed (puppeteer-core, which downloads no browser, and
# axe-core), and runs web/test/page.test.mjs in headless Chromium.
#
#   run.sh CHROMIUM PROGRAM   (PROGRAM: the native kalo, for the Stop test)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export KALO_CHROMIUM=$1 KALO_PROGRAM=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$root" web JOBS="${JOBS:-4}" >"$log" 2>&1 || { cat "$log"; echo "FAIL: make web"; exit 1; }
cd "$root/web"
if ! cmp -s package-lock.json node_modules/.kalo-package-lock.json; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >"$log" 2>&1 || { cat "$log"; echo "FAIL: npm ci"; exit 1; }
  cp package-lock.json node_modules/.kalo-package-lock.json
fi
exec node --test test/page.test.mjs
