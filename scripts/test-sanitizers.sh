#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the whole suite there.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DRUDUZU_SANITIZE=address,undefined >/dev/null
cmake --build build-sanitize
# Modules are loaded with dlopen and unloaded at exit; keep leak reports about our own code.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd build-sanitize && ctest --output-on-failure -j"$(nproc)")
echo "sanitizer suite passed"
