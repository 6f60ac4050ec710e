#!/usr/bin/env bash
# Installs what the tests need, checks the formatting, builds everything and runs every test
# suite: the Linux suite (with the 32-bit layout check), then the Release, package, sanitizer and
# cross builds and the fuzz runs, when present.
set -euo pipefail
cd "$(dirname "$0")/.."
# Pillow's source is fetched by the set-up; without it pillow_eps_tests fails here, not skips.
export RUDUZU_REQUIRE_PILLOW_SOURCE=1
scripts/setup.sh test
scripts/check-format.sh
scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
for extra in scripts/test-release.sh scripts/test-package.sh scripts/test-sanitizers.sh scripts/test-windows.sh scripts/test-fuzz.sh; do
  if [ -x "$extra" ]; then "$extra"; fi
done
echo "all tests passed"
