#!/usr/bin/env bash
# Whole-process comparison of the EPS module with other tools, side by side in one run, on a
# synthetic 8-bit image (W x H, default 10000 x 10000). Each time is the best of RUNS runs.
#   bench/compare.sh [W H]      (BUILD_DIR, RUNS and WORK_DIR may be set in the environment)
# Needs ghostscript, netpbm and python3-pil (scripts/setup.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
W=${1:-10000}
H=${2:-10000}
RUNS=${RUNS:-3}
build=${BUILD_DIR:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUDUZU_BUILD_BENCH=ON \
  -DRUDUZU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target eps_driver >/dev/null
driver=$(realpath "$build/bin/eps_driver")
# The ruduzu tool, when it builds here, is timed too (it reads and writes real image files).
tool=''
if cmake --build "$build" --target ruduzu >/dev/null 2>&1 && [ -x "$build/bin/ruduzu" ]; then
  tool=$(realpath "$build/bin/ruduzu")
fi

work=$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/ruduzu-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# best OUT CMD...: runs CMD RUNS times with its standard output in OUT and prints the best
# time in milliseconds. OUT and the files named in $fresh are removed before each run, so
# that every run writes new files (rewriting a file in place costs the file system more).
fresh=''
best() {
  local out=$1 best_ms='' start end ms
  shift
  for _ in $(seq "$RUNS"); do
    # shellcheck disable=SC2086
    rm -f "$out" $fresh
    start=$(date +%s%N)
    "$@" >"$out"
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  echo "$best_ms"
}
mbps() { awk -v px="$1" -v ms="$2" 'BEGIN { printf "%.0f", (ms > 0 ? px / 1000 / ms : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

pixels=$((W * H))
"$driver" pgm "$W" "$H" image.pgm

fresh=ours.eps
save_ms=$(best save.log "$driver" save "$W" "$H" ours.eps)
fresh=""
pnm_ms=$(best pnm.eps pnmtops -nocenter -noturn -equalpixels -dpi=72 image.pgm)
pil_ms=$(best pil.eps /usr/bin/python3 -c \
  'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None; Image.open(sys.argv[1]).save(sys.argv[2], "EPS")' \
  image.pgm /dev/stdout)
cat_ms=$(best copy.eps cat ours.eps)
grep -q readhexstring pnm.eps || echo "note: pnmtops did not write hex image data"

load_ms=$(best load.log "$driver" load ours.eps)
gs_render() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r96 -dEPSCrop -sOutputFile=- "$1"
}
gs_ms=$(best gs.pgm gs_render ours.eps)
head -c 20 gs.pgm | grep -q "^P5" || echo "note: Ghostscript wrote no PGM"

if [ -n "$tool" ]; then
  fresh=tool.eps
  tool_save_ms=$(best tool-save.log "$tool" save image.pgm -o tool.eps)
  fresh=tool.pgm
  tool_load_ms=$(best tool-load.log "$tool" load ours.eps -o tool.pgm)
  fresh=''
  cmp -s tool.pgm image.pgm || echo "note: the tool's load differs from the saved image"
  cmp -s tool.eps ours.eps || echo "note: the tool's save differs from the driver's"
fi

"$driver" save 4000 4000 mid.eps >/dev/null
load_mid_ms=$(best load.log "$driver" load mid.eps)
gs_mid_ms=$(best gs.pgm gs_render mid.eps)

"$driver" save 1000 1000 small.eps >/dev/null
identify_small=$("$driver" identify small.eps 200000)
identify_large=$("$driver" identify ours.eps 200000)

"$driver" save 2000 1000 short.eps >/dev/null
"$driver" save 2000 16000 tall.eps >/dev/null
peak_short=$("$driver" load short.eps | sed 's/.*peak //')
peak_tall=$("$driver" load tall.eps | sed 's/.*peak //')

echo "Whole process, ${W} x ${H} 8-bit image ($((pixels / 1000000)) MB), best of $RUNS"
printf '%-34s %9s %9s\n' "run" "ms" "MB/s"
printf '%-34s %9s %9s\n' "fltSave (eps_driver save)" "$save_ms" "$(mbps $pixels "$save_ms")"
printf '%-34s %9s %9s\n' "pnmtops (hex)" "$pnm_ms" "$(mbps $pixels "$pnm_ms")"
printf '%-34s %9s %9s\n' "Pillow EPS writer" "$pil_ms" "$(mbps $pixels "$pil_ms")"
printf '%-34s %9s %9s\n' "cat of our EPS ($(($(stat -c %s ours.eps) / 1000000)) MB)" "$cat_ms" \
  "$(mbps $pixels "$cat_ms")"
printf '%-34s %9s %9s\n' "fltLoad (eps_driver load)" "$load_ms" "$(mbps $pixels "$load_ms")"
printf '%-34s %9s %9s\n' "Ghostscript 96 dpi to PGM" "$gs_ms" "$(mbps $pixels "$gs_ms")"
if [ -n "$tool" ]; then
  printf '%-34s %9s %9s\n' "ruduzu save (PGM to EPS)" "$tool_save_ms" "$(mbps $pixels "$tool_save_ms")"
  printf '%-34s %9s %9s\n' "ruduzu load (EPS to PGM)" "$tool_load_ms" "$(mbps $pixels "$tool_load_ms")"
fi
printf '%-34s %9s %9s\n' "fltLoad 4000 x 4000" "$load_mid_ms" "$(mbps 16000000 "$load_mid_ms")"
printf '%-34s %9s %9s\n' "Ghostscript 4000 x 4000" "$gs_mid_ms" "$(mbps 16000000 "$gs_mid_ms")"
echo
echo "Ratios (target in brackets)"
echo "  save speed / pnmtops:          $(ratio "$pnm_ms" "$save_ms")   [>= 4]"
echo "  save speed / Pillow:           $(ratio "$pil_ms" "$save_ms")"
echo "  save speed / cat of output:    $(ratio "$cat_ms" "$save_ms")   [>= 0.5]"
echo "  load speed / Ghostscript:      $(ratio "$gs_ms" "$load_ms")   [>= 10]"
echo "  load 4000^2 / Ghostscript:     $(ratio "$gs_mid_ms" "$load_mid_ms")   [>= 20]"
echo
echo "In process"
echo "  $identify_small   [< 10 us, flat]"
echo "  $identify_large"
echo "  load peak memory: 2000 x 1000 $peak_short, 2000 x 16000 $peak_tall   [flat in height]"
