#!/usr/bin/env bash
# The ruduzu tool of two builds side by side, the jobs of bench/compare.sh taking turns (one
# run of each build a round, in alternating order, best of RUNS rounds), outputs written to
# files: for a change's before and after. Each build's bin/ holds its own tool, module and
# libraries.
# Usage: bench/tool/two_builds.sh BEFORE_BUILD AFTER_BUILD   (RUNS, default 7)
set -euo pipefail
before=$(realpath "$1/bin")
after=$(realpath "$2/bin")
RUNS=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$after/eps_driver" pgm 10000 10000 big.pgm
"$after/eps_driver" save 10000 10000 big.eps >/dev/null
"$after/eps_driver" save 4000 4000 mid.eps >/dev/null
"$after/eps_driver" save 1000 1000 small.eps >/dev/null
"$after/eps_driver" pgm 1000 1000 small.pgm
mkdir batch
for i in $(seq -w 0 99); do
  cp small.pgm "batch/img$i.pgm"
  cp small.eps "batch/doc$i.eps"
done

# time_ms CMD...: one run's wall time in tenths of a millisecond, its outputs removed first.
time_ms() {
  rm -rf out.* out
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 100000))
}
# job LABEL ARGS...: the best of RUNS rounds of each build's `ruduzu ARGS`.
job() {
  local label=$1 best_before='' best_after='' t
  shift
  for round in $(seq "$RUNS"); do
    # The builds take turns in both orders (before first in odd rounds, after first in even
    # ones), so that neither always meets the machine as the other leaves it: the files it
    # just wrote still being written back, the caches it filled.
    for build in $( ((round % 2)) && echo before after || echo after before); do
      if [ "$build" = before ]; then
        t=$(time_ms "$before/ruduzu" "$@")
        if [ -z "$best_before" ] || [ "$t" -lt "$best_before" ]; then best_before=$t; fi
      else
        t=$(time_ms "$after/ruduzu" "$@")
        if [ -z "$best_after" ] || [ "$t" -lt "$best_after" ]; then best_after=$t; fi
      fi
    done
  done
  awk -v l="$label" -v b="$best_before" -v a="$best_after" \
    'BEGIN { printf "%-34s %10.1f %10.1f\n", l, b / 10, a / 10 }'
}

printf '%-34s %10s %10s\n' "job (ms, best of $RUNS)" before after
job "save 10000 x 10000" save big.pgm -o out.eps
job "load to PGM, 10000 x 10000" load big.eps -o out.pgm
job "load to PGM, 4000 x 4000" load mid.eps -o out.pgm
job "load to PNG, 10000 x 10000" load big.eps -o out.png
job "info 1000 x 1000" info small.eps
job "convert -j 1, 200 files" convert -j 1 -d out batch/img*.pgm batch/doc*.eps
job "convert -j 8, 200 files" convert -j 8 -d out batch/img*.pgm batch/doc*.eps
