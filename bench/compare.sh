#!/usr/bin/env bash
# Whole-process comparison, side by side in one run, of the ruduzu tool (what users run), the
# EPS module alone (eps_driver: the kernel and the module, no image files read) and the peers
# (pnmtops, Ghostscript at 96 dpi, Pillow, cp), on a synthetic 8-bit W x H image (default
# 10000 x 10000), outputs written to files. Each time is the best of RUNS runs.
#   bench/compare.sh [W H]   (BUILD_DIR, RUNS, JOBS and WORK_DIR may be set in the environment)
# Needs ghostscript, netpbm and python3-pil (scripts/setup.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
W=${1:-10000}
H=${2:-10000}
RUNS=${RUNS:-3}
JOBS=${JOBS:-8}
build=${BUILD_DIR:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUDUZU_BUILD_BENCH=ON \
  -DRUDUZU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target eps_driver ruduzu ruduzu_images >/dev/null
driver=$(realpath "$build/bin/eps_driver")
tool=$(realpath "$build/bin/ruduzu")
python=/usr/bin/python3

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
    rm -rf "$out" $fresh
    start=$(date +%s%N)
    "$@" >"$out"
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  echo "$best_ms"
}
# per_process N CMD...: the mean wall time of one of N runs of CMD, in milliseconds.
per_process() {
  local n=$1 start end
  shift
  start=$(date +%s%N)
  for _ in $(seq "$n"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v n="$n" 'BEGIN { printf "%.2f", ns / n / 1e6 }'
}
# peak_kb CMD...: the peak resident memory of CMD in kB.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() { printf '%-30s %10s %10s %10s %8s %8s  %s\n' "$@"; }

gs_to() {  # DEVICE IN OUT
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$1" -r96 -dEPSCrop -sOutputFile="$3" "$2"
}
pnmtops_of() { pnmtops -nocenter -noturn -equalpixels -dpi=72 "$1"; }
pillow_size() {
  "$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
Image.open(sys.argv[1]).size' "$1"
}

"$driver" pgm "$W" "$H" image.pgm
"$driver" save "$W" "$H" ours.eps >/dev/null

# Save: PGM to EPS.
fresh=drv.eps
save_drv=$(best save.log "$driver" save "$W" "$H" drv.eps)
fresh=tool.eps
save_tool=$(best run.log "$tool" save image.pgm -o tool.eps)
fresh=''
save_pnm=$(best pnm.eps pnmtops_of image.pgm)
fresh=copy.eps
save_cp=$(best run.log cp tool.eps copy.eps)
fresh=''
cmp -s tool.eps ours.eps || echo "note: the tool's EPS differs from the driver's"
grep -q readhexstring pnm.eps || echo "note: pnmtops did not write hex image data"

# Load to PGM and to PNG, W x H and 4000 x 4000.
load_drv=$(best load.log "$driver" load ours.eps)
fresh=tool.pgm
load_tool=$(best run.log "$tool" load ours.eps -o tool.pgm)
fresh=gs.pgm
load_gs=$(best run.log gs_to pgmraw ours.eps gs.pgm)
fresh=tool.png
png_tool=$(best run.log "$tool" load ours.eps -o tool.png)
fresh=gs.png
png_gs=$(best run.log gs_to pnggray ours.eps gs.png)
fresh=''
cmp -s tool.pgm image.pgm || echo "note: the tool's PGM differs from the saved image"
png_bytes=$(stat -c %s tool.png)
gs_png_bytes=$(stat -c %s gs.png)
"$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' tool.png image.pgm ||
  echo "note: the tool's PNG does not hold the saved image"

"$driver" save 4000 4000 mid.eps >/dev/null
mid_drv=$(best load.log "$driver" load mid.eps)
fresh=mid.pgm
mid_tool=$(best run.log "$tool" load mid.eps -o mid.pgm)
fresh=gs-mid.pgm
mid_gs=$(best run.log gs_to pgmraw mid.eps gs-mid.pgm)
fresh=''

# Identify: one process each, and the module's fltInfo in process.
"$driver" save 1000 1000 small.eps >/dev/null
id_call=$("$driver" identify small.eps 200000 | sed 's/.*, \([0-9.]*\) us a call/\1/')
id_drv=$(per_process 200 "$driver" identify small.eps 1)
id_tool=$(per_process 200 "$tool" info small.eps)
id_pil=$(per_process 20 pillow_size small.eps)
id_pil_pgm=$(per_process 20 pillow_size image.pgm)

# Peak memory of a load, W x H/10 against W x H.
"$driver" save "$W" $((H / 10)) short.eps >/dev/null
peak_drv_short=$("$driver" load short.eps | sed 's/.*peak \([0-9]*\) kB/\1/')
peak_drv_tall=$("$driver" load ours.eps | sed 's/.*peak \([0-9]*\) kB/\1/')
peak_pgm_short=$(peak_kb "$tool" load short.eps -o short.pgm)
peak_pgm_tall=$(peak_kb "$tool" load ours.eps -o tall.pgm)
peak_png_short=$(peak_kb "$tool" load short.eps -o short.png)
peak_png_tall=$(peak_kb "$tool" load ours.eps -o tall.png)
rm -f short.* tall.*

# convert of 200 files of 1000 x 1000: 100 PGM to EPS and 100 EPS to PNG.
mkdir batch
"$driver" pgm 1000 1000 small.pgm
for i in $(seq -w 0 99); do
  cp small.pgm "batch/img$i.pgm"
  cp small.eps "batch/doc$i.eps"
done
fresh=out
conv_1=$(best run.log "$tool" convert -j 1 -d out batch/img*.pgm batch/doc*.eps)
conv_n=$(best run.log "$tool" convert -j "$JOBS" -d out batch/img*.pgm batch/doc*.eps)
fresh=''

echo "Whole process, ${W} x ${H} 8-bit image, best of $RUNS runs, times in ms"
row "job" "module" "ruduzu" "peer" "module" "ruduzu" "peer; target for ruduzu"
row "" "" "" "" "ratio" "ratio" ""
row "save PGM to EPS" "$save_drv" "$save_tool" "$save_pnm" "$(ratio "$save_pnm" "$save_drv")" \
  "$(ratio "$save_pnm" "$save_tool")" "pnmtops; >= 4"
row "  against cp of the EPS" "" "" "$save_cp" "$(ratio "$save_cp" "$save_drv")" \
  "$(ratio "$save_cp" "$save_tool")" "cp; >= 0.5"
row "load EPS to PGM" "$load_drv" "$load_tool" "$load_gs" "$(ratio "$load_gs" "$load_drv")" \
  "$(ratio "$load_gs" "$load_tool")" "gs pgmraw 96 dpi; >= 15"
row "  4000 x 4000" "$mid_drv" "$mid_tool" "$mid_gs" "$(ratio "$mid_gs" "$mid_drv")" \
  "$(ratio "$mid_gs" "$mid_tool")" "gs pgmraw 96 dpi; >= 15"
row "load EPS to PNG" "" "$png_tool" "$png_gs" "" "$(ratio "$png_gs" "$png_tool")" \
  "gs pnggray 96 dpi; >= 8"
row "  PNG bytes" "" "$png_bytes" "$gs_png_bytes" "" "$(ratio "$png_bytes" "$gs_png_bytes")" \
  "size / gs's; <= 1.1"
row "identify, one process" "$id_drv" "$id_tool" "$id_pil" "$(ratio "$id_pil" "$id_drv")" \
  "$(ratio "$id_pil" "$id_tool")" "Pillow Image.open().size; >= 30"
row "  Pillow on the PGM" "" "" "$id_pil_pgm" "$(ratio "$id_pil_pgm" "$id_drv")" \
  "$(ratio "$id_pil_pgm" "$id_tool")" "Pillow opening image.pgm"
row "  fltInfo in process (us)" "$id_call" "" "" "" "" ""
row "convert 200 files, -j 1" "" "$conv_1" "" "" "" ""
row "convert 200 files, -j $JOBS" "" "$conv_n" "" "" "$(ratio "$conv_1" "$conv_n")" \
  "speed-up over -j 1; >= 5"
echo
echo "Peak resident memory of a load, kB ($W x $((H / 10)) against $W x $H; flat in height)"
row "module (eps_driver)" "$peak_drv_short" "$peak_drv_tall" "" "" "" ""
row "ruduzu load to PGM" "$peak_pgm_short" "$peak_pgm_tall" "" "" "" ""
row "ruduzu load to PNG" "$peak_png_short" "$peak_png_tall" "" "" "" ""
