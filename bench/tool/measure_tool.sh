#!/usr/bin/env bash
# Peak memory and time of the ruduzu tool on large images and on a 200-file convert.
# Usage: bench/tool/measure_tool.sh [BUILD_DIR]   (default build; needs /usr/bin/time)
# Prints the maximum resident set size of each run, as /usr/bin/time -v reports it.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=${1:-build}/bin/ruduzu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  local rss wall
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%-44s %8s KiB  %s\n' "$label" "$rss" "$wall"
}

# Grey images with random pixels (the hardest case for PNG compression).
make_pgm() {  # width, height, file
  { printf 'P5\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2)) /dev/urandom; } >"$3"
}

make_pgm 10000 1000 "$work/w10k_h1k.pgm"
make_pgm 10000 10000 "$work/w10k_h10k.pgm"
for size in w10k_h1k w10k_h10k; do
  measure "save $size.pgm to EPS" "$tool" save "$work/$size.pgm" -o "$work/$size.eps"
  measure "load $size.eps to PNG" "$tool" load "$work/$size.eps" -o "$work/$size.png"
  measure "load $size.eps to PGM" "$tool" load "$work/$size.eps" -o "$work/$size.out.pgm"
  cmp -s "$work/$size.pgm" "$work/$size.out.pgm" || { echo "$size: round trip differs" >&2; exit 1; }
  rm -f "$work/$size.png" "$work/$size.out.pgm"
done
rm -f "$work"/w10k_*

# 200 files: 100 images of 1000 x 1000 to EPS, and 100 EPS files to PNG.
mkdir -p "$work/in" "$work/eps"
for i in $(seq -w 0 99); do make_pgm 1000 1000 "$work/in/img$i.pgm"; done
"$tool" convert -j 8 -d "$work/eps" "$work"/in/*.pgm >/dev/null
for i in $(seq -w 0 99); do mv "$work/eps/img$i.eps" "$work/in/doc$i.eps"; done
for jobs in 1 8; do
  measure "convert 200 files -j $jobs" "$tool" convert -j "$jobs" -d "$work/out$jobs" \
    "$work"/in/*.pgm "$work"/in/*.eps
done
