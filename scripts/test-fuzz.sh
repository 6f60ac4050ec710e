#!/usr/bin/env bash
# Builds every fuzz target with libFuzzer (clang) into build-fuzz/ and runs each for a
# bounded time over its seed corpus (FUZZ_SECONDS, default 60). New crashes fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUDUZU_BUILD_FUZZ=ON -DRUDUZU_BUILD_TESTS=OFF -DRUDUZU_SANITIZE=address,undefined >/dev/null
targets=$(for source in fuzz/fuzz_*.cpp; do basename "$source" .cpp; done)
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets
for source in fuzz/fuzz_*.cpp; do
  target=$(basename "$source" .cpp)
  corpus=fuzz/corpus/${target#fuzz_}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 build-fuzz/bin/"$target" -max_total_time="$seconds" \
    -max_len=65536 -rss_limit_mb=2048 -timeout=20 -artifact_prefix="build-fuzz/$target-" \
    -print_final_stats=1 "$work" 2>&1 | tail -4
  rm -rf "$work"
  trap - EXIT
done
echo "fuzzing found nothing"
