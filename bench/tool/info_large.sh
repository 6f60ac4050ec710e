#!/usr/bin/env bash
# Whole-process time of `ruduzu info` on 200 MB EPS files of each road: a hex image, a binary
# EPS file whose PostScript section is 200 MB, and plain EPSF text with its box in the
# trailer ("(atend)"), next to a tiny file (the process's own start-up). info must answer
# without rendering and without reading the data. Text without an image operator is read to
# its end by the module's own scan before the host's DSC reading takes over.
# Usage: bench/tool/info_large.sh [BUILD_DIR] [RUNS]   (default build, 20 runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=${1:-build}/bin/ruduzu
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly mib200=$((200 * 1024 * 1024))

# A hex image: 10000 x 10000 grey saved by ruduzu itself (about 203 MB of hex rows).
{ printf "P5\n10000 10000\n255\n"; head -c 100000000 /dev/urandom; } >"$work/big.pgm"
"$tool" save "$work/big.pgm" -o "$work/hex.eps"
rm "$work/big.pgm"

# PostScript drawing padded with comment lines to 200 MB.
padding() {  # bytes
  yes '% padding padding padding padding padding padding padding padding padding' |
    head -c "$1" || true  # yes ends on SIGPIPE
}
{
  printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: (atend)\n%%%%EndComments\n'
  padding "$mib200"
  printf '\n0 0 moveto 100 100 lineto stroke showpage\n%%%%Trailer\n%%%%BoundingBox: 0 0 612 792\n%%%%EOF\n'
} >"$work/atend.eps"

# A binary EPS header in front of the same text with a header box.
{
  printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 612 792\n%%%%EndComments\n'
  padding "$mib200"
  printf '\nshowpage\n'
} >"$work/section.ps"
python3 - "$work/section.ps" "$work/binary.eps" <<'PY'
import os, struct, sys
size = os.path.getsize(sys.argv[1])
with open(sys.argv[2], "wb") as out, open(sys.argv[1], "rb") as ps:
    out.write(struct.pack("<IIIIIIIH", 0xC6D3D0C5, 30, size, 0, 0, 0, 0, 0xFFFF))
    while chunk := ps.read(1 << 20):
        out.write(chunk)
PY
rm "$work/section.ps"

# The floor: the same command on the bundled 4 x 2 sample.
cp samples/gradient.eps "$work/tiny.eps"

for file in tiny hex binary atend; do
  path="$work/$file.eps"
  "$tool" info --json "$path" >/dev/null  # warm the page cache
  best=0 total=0
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$tool" info --json "$path" >/dev/null
    took=$(($(date +%s%N) - start))
    total=$((total + took))
    if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  printf '%-8s %5d MB  best %6.2f ms, mean %6.2f ms per info (whole process, %d runs)\n' \
    "$file" $(($(stat -c %s "$path") / 1000000)) "$(echo "$best / 1000000" | bc -l)" \
    "$(echo "$total / $runs / 1000000" | bc -l)" "$runs"
done
