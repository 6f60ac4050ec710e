#!/usr/bin/env bash
# Builds what ships (library, tool, kernel, module, siblings) as a user's Release build makes it:
# -O3 with every warning an error, so that a compiler's optimised warnings are met here first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUDUZU_BUILD_TESTS=OFF >/dev/null
cmake --build build-release
echo "release build passed"
