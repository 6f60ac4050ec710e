#!/usr/bin/env bash
# Builds the Windows artifacts and runs their test suite under wine. One wine server serves
# the whole run: started before CTest with every descriptor on /dev/null, so that wine's
# background processes hold none of CTest's pipes, and ended afterwards, also on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/build-windows.sh
built=$SECONDS

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
finish() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap finish EXIT
mkdir -p "$WINEPREFIX"
# The persistent server first: started after wineboot it would find wineboot's own server
# (which ends a few seconds after its last client) and refuse.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
booted=$SECONDS

# A program that hangs under wine fails after a bounded time instead of holding CI.
readonly test_timeout_seconds=300
status=0
ctest --test-dir build-win --output-on-failure -j"$(nproc)" --timeout "$test_timeout_seconds" ||
  status=$?
echo "windows: install and build $((built - started)) s, wine prefix $((booted - built)) s," \
  "tests $((SECONDS - booted)) s"
exit $status
