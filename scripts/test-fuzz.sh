#!/usr/bin/env bash
# Builds every fuzz target with libFuzzer (clang) under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs them side by side, each for a
# bounded time over a copy of its seed corpus. Any finding fails the run.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TIMEOUT   seconds after which one input counts as a hang (default 10)
#   FUZZ_RSS_MB    memory limit of a target's process (default 512)
#   FUZZ_TARGETS   targets to run (default: every fuzz/fuzz_*.cpp)
#   FUZZ_KEEP      folder that receives each target's grown corpus (default: none kept)
#
# Each target's log, with libFuzzer's final statistics (executions, peak memory) and its CPU
# time, is build-fuzz/logs/<target>.log; findings are build-fuzz/findings/<target>-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
rss=${FUZZ_RSS_MB:-512}
targets=${FUZZ_TARGETS:-$(for source in fuzz/fuzz_*.cpp; do basename "$source" .cpp; done)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUDUZU_BUILD_FUZZ=ON -DRUDUZU_BUILD_TESTS=OFF -DRUDUZU_SANITIZE=address,undefined >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets fake_siblings

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/logs build-fuzz/findings
# Targets that write their input to a file keep it in memory-backed storage when there is some.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local target=$1 corpus=fuzz/corpus/${1#fuzz_}
  mkdir -p "$work/$target"
  cp -r "$corpus"/. "$work/$target"/ 2>/dev/null || true
  local TIMEFORMAT='cpu seconds: user %U system %S'
  {
    time build-fuzz/bin/"$target" -max_total_time="$seconds" -timeout="$timeout" \
      -rss_limit_mb="$rss" -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$target-" "$work/$target" \
      >"build-fuzz/logs/$target.log" 2>&1
  } 2>>"build-fuzz/logs/$target.cpu"
}

echo "fuzzing $(echo $targets | wc -w) targets for ${seconds}s each, side by side"
declare -A pids
for target in $targets; do
  rm -f "build-fuzz/logs/$target.cpu"
  run_target "$target" &
  pids[$target]=$!
done
failed=0
for target in $targets; do
  if wait "${pids[$target]}"; then status=ok; else status=FAILED; failed=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$target.log" |
    grep -o '[0-9]*$' || echo "?")
  peak=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "build-fuzz/logs/$target.log" |
    grep -o '[0-9]*$' || echo "?")
  printf '%-20s %-6s executions %-10s peak %s MB  %s\n' "$target" "$status" "$execs" "$peak" \
    "$(cat "build-fuzz/logs/$target.cpu" 2>/dev/null)"
  if [ "$status" = FAILED ]; then tail -40 "build-fuzz/logs/$target.log"; fi
  if [ -n "${FUZZ_KEEP:-}" ]; then
    mkdir -p "$FUZZ_KEEP/$target" && cp -r "$work/$target"/. "$FUZZ_KEEP/$target"/
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found something: see build-fuzz/findings/" >&2
  exit 1
fi
echo "fuzzing found nothing"
