#!/usr/bin/env bash
# The page's browser tests, as CTest runs them: builds the page (make web)
# into BUILD_DIR, installs the tests' packages from web/package-lock.json
# into BUILD_DIR/packages when they are not those already installed
# (puppeteer-core, which downloads no browser, and axe-core), and runs
# web/test/page.test.mjs in headless Chromium.  Nothing is written into the
# source tree: the site, the packages and the pictures (BUILD_DIR/shots)
# all go to BUILD_DIR.
#
#   run.sh CHROMIUM PROGRAM BUILD_DIR   (PROGRAM: the native kalo, for the Stop test)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$3"
build=$(cd "$3" && pwd)
export KALO_CHROMIUM=$1 KALO_PROGRAM=$2 KALO_WEB_SITE=$build/site KALO_WEB_PACKAGES=$build/packages
log=$(mktemp)
trap 'rm -f "$log"' EXIT
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$root" web WEB="$build" JOBS="${JOBS:-4}" >"$log" 2>&1 ||
  { cat "$log"; echo "FAIL: make web"; exit 1; }
mkdir -p "$KALO_WEB_PACKAGES"
cp "$root/web/package.json" "$root/web/package-lock.json" "$KALO_WEB_PACKAGES/"
cd "$KALO_WEB_PACKAGES"
if ! cmp -s package-lock.json node_modules/.kalo-package-lock.json; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >"$log" 2>&1 || { cat "$log"; echo "FAIL: npm ci"; exit 1; }
  cp package-lock.json node_modules/.kalo-package-lock.json
fi
exec node --test "$root/web/test/page.test.mjs"
