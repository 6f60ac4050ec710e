#!/usr/bin/env bash
# Whole-process comparison, side by side in one run, of the ruduzu tool (what users run), the
# EPS module alone (eps_driver: the kernel and the module, no image files read) and the peers
# (pnmtops, Ghostscript at 96 dpi, Pillow, cp), on a synthetic 8-bit W x H image (default
# 10000 x 10000), outputs written to files; then loads to PNG of photo-like, textured and
# line-art images (bench/content_image.py), grey and colour, at 4000 x 4000 and W x H, against
# Ghostscript's pnggray/png16m at 96 dpi and libpng's default (pnmtopng of the same pixels),
# time and file size. Each time is the best of RUNS runs, the commands compared taking turns.
#   bench/compare.sh [W H]   (BUILD_DIR, RUNS, JOBS, WORK_DIR and CONTENT_SIDES, the sides of
#   the square content images, default "4000 W", may be set in the environment)
# Needs ghostscript, netpbm, python3-numpy and python3-pil (scripts/setup.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
W=${1:-10000}
H=${2:-10000}
CONTENT_SIDES=${CONTENT_SIDES:-4000 $W}
content_image=$(realpath bench/content_image.py)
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

# race JOB...: runs each JOB (a function below) once a round, RUNS rounds, so that the jobs
# compared meet the machine in the same states (its speed swings from minute to minute); then
# best[JOB] is the job's best time in milliseconds. The files named in outputs[JOB] are removed
# before each of its runs, so that every run writes new files (rewriting a file in place costs
# the file system more).
declare -A best outputs
race() {
  local job start end us
  for job; do best[$job]=''; done
  for _ in $(seq "$RUNS"); do
    for job; do
      # shellcheck disable=SC2086
      rm -rf ${outputs[$job]:-}
      start=$(date +%s%N)
      "$job"
      end=$(date +%s%N)
      us=$(((end - start) / 1000))
      if [ -z "${best[$job]}" ] || [ "$us" -lt "${best[$job]}" ]; then best[$job]=$us; fi
    done
  done
  for job; do best[$job]=$(awk -v us="${best[$job]}" 'BEGIN { printf "%.1f", us / 1000 }'); done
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
save_drv() { "$driver" save "$W" "$H" drv.eps >save.log; }
save_tool() { "$tool" save image.pgm -o tool.eps >run.log; }
save_pnm() { pnmtops_of image.pgm >pnm.eps; }
save_cp() { cp tool.eps copy.eps; }  # after save_tool in each round
outputs=([save_drv]=drv.eps [save_tool]=tool.eps [save_pnm]=pnm.eps [save_cp]=copy.eps)
race save_drv save_tool save_pnm save_cp
cmp -s tool.eps ours.eps || echo "note: the tool's EPS differs from the driver's"
grep -q readhexstring pnm.eps || echo "note: pnmtops did not write hex image data"

# Load to PGM and to PNG, W x H and 4000 x 4000.
"$driver" save 4000 4000 mid.eps >/dev/null
load_drv() { "$driver" load ours.eps >load.log; }
load_tool() { "$tool" load ours.eps -o tool.pgm >run.log; }
load_gs() { gs_to pgmraw ours.eps gs.pgm >run.log; }
png_tool() { "$tool" load ours.eps -o tool.png >run.log; }
png_gs() { gs_to pnggray ours.eps gs.png >run.log; }
mid_drv() { "$driver" load mid.eps >load.log; }
mid_tool() { "$tool" load mid.eps -o mid.pgm >run.log; }
mid_gs() { gs_to pgmraw mid.eps gs-mid.pgm >run.log; }
outputs+=([load_tool]=tool.pgm [load_gs]=gs.pgm [png_tool]=tool.png [png_gs]=gs.png
  [mid_tool]=mid.pgm [mid_gs]=gs-mid.pgm)
race load_drv load_tool load_gs
race png_tool png_gs
race mid_drv mid_tool mid_gs
cmp -s tool.pgm image.pgm || echo "note: the tool's PGM differs from the saved image"
png_bytes=$(stat -c %s tool.png)
gs_png_bytes=$(stat -c %s gs.png)
pnmtopng image.pgm >libpng.png
libpng_png_bytes=$(stat -c %s libpng.png)
"$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' tool.png image.pgm ||
  echo "note: the tool's PNG does not hold the saved image"

# Identify: one process each (the mean of a round's processes, best round), and the
# module's fltInfo in process.
"$driver" save 1000 1000 small.eps >/dev/null
id_call=$("$driver" identify small.eps 200000 | sed 's/.*, \([0-9.]*\) us a call/\1/')
id_drv() { per_process 40 "$driver" identify small.eps 1 >/dev/null; }
id_tool() { per_process 40 "$tool" info small.eps >/dev/null; }
id_pil() { per_process 4 pillow_size small.eps >/dev/null; }
id_pil_pgm() { per_process 4 pillow_size image.pgm >/dev/null; }
race id_drv id_tool id_pil id_pil_pgm
per_run() { awk -v ms="$1" -v n="$2" 'BEGIN { printf "%.2f", ms / n }'; }
id_drv=$(per_run "${best[id_drv]}" 40)
id_tool=$(per_run "${best[id_tool]}" 40)
id_pil=$(per_run "${best[id_pil]}" 4)
id_pil_pgm=$(per_run "${best[id_pil_pgm]}" 4)

# Peak memory of a load, W x H/10 against W x H.
"$driver" save "$W" $((H / 10)) short.eps >/dev/null
peak_drv_short=$("$driver" load short.eps | sed 's/.*peak \([0-9]*\) kB/\1/')
peak_drv_tall=$("$driver" load ours.eps | sed 's/.*peak \([0-9]*\) kB/\1/')
peak_pgm_short=$(peak_kb "$tool" load short.eps -o short.pgm)
peak_pgm_tall=$(peak_kb "$tool" load ours.eps -o tall.pgm)
peak_png_short=$(peak_kb "$tool" load short.eps -o short.png)
peak_png_tall=$(peak_kb "$tool" load ours.eps -o tall.png)
rm -f short.* tall.*

# Loads to PNG of content images: ours (the default level), Ghostscript at 96 dpi (more pixels
# than ours: 96/72 a side) and libpng's default writing the same pixels from a PNM. One line a
# case in content_rows, written as each case ends (its files then go).
content_rows=()
for side in $CONTENT_SIDES; do
  for kind in photo texture lineart; do
    for tone in grey colour; do
      device=pnggray
      if [ "$tone" = colour ]; then device=png16m; fi
      "$content_image" "$kind" "$side" "$side" "$tone" content.eps content.pnm
      c_tool() { "$tool" load content.eps -o c-tool.png >run.log; }
      c_gs() { gs_to "$device" content.eps c-gs.png >run.log; }
      c_libpng() { pnmtopng content.pnm >c-libpng.png; }
      outputs+=([c_tool]=c-tool.png [c_gs]=c-gs.png [c_libpng]=c-libpng.png)
      race c_tool c_gs c_libpng
      "$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' c-tool.png content.pnm ||
        echo "note: the tool's PNG of $kind $tone $side does not hold its pixels"
      tool_kb=$(($(stat -c %s c-tool.png) / 1024))
      gs_kb=$(($(stat -c %s c-gs.png) / 1024))
      libpng_kb=$(($(stat -c %s c-libpng.png) / 1024))
      content_rows+=("$(printf '%-22s %9s %9s %9s %7s %8s %8s %8s %7s %7s' \
        "$kind $tone $side" "${best[c_tool]}" "${best[c_gs]}" "${best[c_libpng]}" \
        "$(ratio "${best[c_gs]}" "${best[c_tool]}")" "$tool_kb" "$gs_kb" "$libpng_kb" \
        "$(awk -v a="$(stat -c %s c-tool.png)" -v b="$(stat -c %s c-libpng.png)" \
          'BEGIN { printf "%.4f", a / b }')" \
        "$(awk -v a="$(stat -c %s c-tool.png)" -v b="$(stat -c %s c-gs.png)" \
          'BEGIN { printf "%.3f", a / b }')")")
      rm -f content.eps content.pnm c-tool.png c-gs.png c-libpng.png
    done
  done
done

# convert of 200 files of 1000 x 1000: 100 PGM to EPS and 100 EPS to PNG.
mkdir batch
"$driver" pgm 1000 1000 small.pgm
for i in $(seq -w 0 99); do
  cp small.pgm "batch/img$i.pgm"
  cp small.eps "batch/doc$i.eps"
done
conv_1() { "$tool" convert -j 1 -d out batch/img*.pgm batch/doc*.eps >run.log; }
conv_n() { "$tool" convert -j "$JOBS" -d out batch/img*.pgm batch/doc*.eps >run.log; }
outputs+=([conv_1]=out [conv_n]=out)
race conv_1 conv_n

echo "Whole process, ${W} x ${H} 8-bit image, best of $RUNS runs, times in ms"
row "job" "module" "ruduzu" "peer" "module" "ruduzu" "peer; target for ruduzu"
row "" "" "" "" "ratio" "ratio" ""
# show LABEL MODULE TOOL PEER TARGET: a row with the module's and the tool's ratios to the peer.
show() {
  row "$1" "$2" "$3" "$4" "$([ -n "$2" ] && ratio "$4" "$2")" "$(ratio "$4" "$3")" "$5"
}
show "save PGM to EPS" "${best[save_drv]}" "${best[save_tool]}" "${best[save_pnm]}" "pnmtops; >= 4"
show "  against cp of the EPS" "${best[save_drv]}" "${best[save_tool]}" "${best[save_cp]}" \
  "cp; >= 0.5"
show "load EPS to PGM" "${best[load_drv]}" "${best[load_tool]}" "${best[load_gs]}" \
  "gs pgmraw 96 dpi; >= 15"
show "  4000 x 4000" "${best[mid_drv]}" "${best[mid_tool]}" "${best[mid_gs]}" \
  "gs pgmraw 96 dpi; >= 15"
show "load EPS to PNG" "" "${best[png_tool]}" "${best[png_gs]}" "gs pnggray 96 dpi; >= 8"
show "  PNG bytes" "" "$png_bytes" "$gs_png_bytes" "size / gs's; <= 1.1"
show "  against libpng's default" "" "$png_bytes" "$libpng_png_bytes" \
  "pnmtopng's size / ours; >= 1.0"
show "identify, one process" "$id_drv" "$id_tool" "$id_pil" "Pillow Image.open().size; >= 30"
show "  Pillow on the PGM" "$id_drv" "$id_tool" "$id_pil_pgm" "Pillow opening image.pgm"
row "  fltInfo in process (us)" "$id_call" "" "" "" "" ""
row "convert 200 files, -j 1" "" "${best[conv_1]}" "" "" "" ""
show "convert 200 files, -j $JOBS" "" "${best[conv_n]}" "${best[conv_1]}" "speed-up over -j 1; >= 5"
echo
echo "Peak resident memory of a load, kB ($W x $((H / 10)) against $W x $H; flat in height)"
row "module (eps_driver)" "$peak_drv_short" "$peak_drv_tall" "" "" "" ""
row "ruduzu load to PGM" "$peak_pgm_short" "$peak_pgm_tall" "" "" "" ""
row "ruduzu load to PNG" "$peak_png_short" "$peak_png_tall" "" "" "" ""
echo
echo "Load to PNG of content images (default level), best of $RUNS runs: ms, KB and ratios"
printf '%-22s %9s %9s %9s %7s %8s %8s %8s %7s %7s\n' "image" "ruduzu" "gs 96dpi" "libpng" \
  "gs/ours" "ours KB" "gs KB" "libpng KB" "/libpng" "/gs"
printf '%-22s %9s %9s %9s %7s %8s %8s %8s %7s %7s\n' "" "" "" "" ">= 10" "" "" "" "<= 1.0" ""
printf '%s\n' "${content_rows[@]}"
