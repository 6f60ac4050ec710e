#!/usr/bin/env bash
# Raster EPS both ways, whole-process timings side by side in one run, every output written to
# a file. Saves: a W x W (default 4000) colour image written as colour EPS by `ruduzu save
# --colour` (plain and with a TIFF preview), ImageMagick, Pillow and pnmtops, from the same PPM.
# Loads: a native-resolution load of a colour raster EPS to PNG, beside renders of the same
# file at 72 dpi by the ruduzu tool, Ghostscript (png16m, -dEPSCrop), Pillow (its EPS plugin,
# through Ghostscript) and ImageMagick (through Ghostscript). The EPS is pnmtops's
# of a photo-like image (bench/content_image.py) at 300 dpi, one sample a device pixel there,
# so that 72 dpi gives W x 0.24 pixels a side and native gives W. Each time is the best of RUNS
# runs (default 3), the commands taking turns; the native pass alone (what info runs: the
# images recorded on the null device) is timed too.
#   bench/raster_eps.sh [W]   (BUILD_DIR, default build; RUNS; WORK_DIR may be set)
# Needs ghostscript, netpbm, imagemagick, python3-numpy and python3-pil (scripts/setup.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
W=${1:-4000}
RUNS=${RUNS:-3}
build=${BUILD_DIR:-build}
cmake --build "$build" --target ruduzu ruduzu_images Ruzivo >/dev/null
tool=$(realpath "$build/bin/ruduzu")
content_image=$(realpath bench/content_image.py)
python=/usr/bin/python3

work=$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/ruduzu-native-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir magick
# Debian's policy forbids the EPS coders; its EPSF name may read the file through Ghostscript.
cat >magick/policy.xml <<'POLICY'
<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="coder" rights="read|write" pattern="{EPS,EPSF,PS}" />
  <policy domain="delegate" rights="execute" pattern="ps:alpha" />
  <policy domain="delegate" rights="execute" pattern="eps:alpha" />
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH=$work/magick

"$python" "$content_image" photo "$W" "$W" colour content.eps source.ppm
pnmtops -nocenter -noturn -equalpixels -dpi 300 -width 20 -height 20 source.ppm >raster.eps \
  2>/dev/null

declare -A best
race() {
  local job start end us
  for job; do best[$job]=''; done
  for _ in $(seq "$RUNS"); do
    for job; do
      rm -f "$job.png" "$job.eps"
      start=$(date +%s%N)
      "$job" >"$job.log" 2>&1 || { echo "$job failed:"; cat "$job.log"; exit 1; }
      end=$(date +%s%N)
      us=$(((end - start) / 1000))
      if [ -z "${best[$job]}" ] || [ "$us" -lt "${best[$job]}" ]; then best[$job]=$us; fi
    done
  done
}
save_colour() { "$tool" save --colour source.ppm -o save_colour.eps; }
save_preview() { "$tool" save --colour --preview tiff source.ppm -o save_preview.eps; }
magick_save() { /usr/bin/convert source.ppm epsf:magick_save.eps; }
pillow_save() {
  "$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
Image.open(sys.argv[1]).save(sys.argv[2], "EPS")' source.ppm pillow_save.eps
}
pnmtops_save() { pnmtops -nocenter -noturn source.ppm >pnmtops_save.eps 2>/dev/null; }
race save_colour save_preview magick_save pillow_save pnmtops_save

native() { "$tool" load --resolution native raster.eps -o native.png; }
info_native() { "$tool" info --json --resolution native raster.eps >info.json; }
tool_72() { "$tool" load raster.eps -o tool_72.png; }
gs_72() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dEPSCrop -sOutputFile=gs_72.png raster.eps
}
pillow_72() {
  "$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
Image.open(sys.argv[1]).save(sys.argv[2])' raster.eps pillow_72.png
}
magick_72() { /usr/bin/convert -density 72 epsf:raster.eps magick_72.png; }
race native info_native tool_72 gs_72 pillow_72 magick_72

size_of() {
  "$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
print("%dx%d" % Image.open(sys.argv[1]).size)' "$1"
}
row() { printf '%-44s %10.1f  %s\n' "$1" "$(awk -v us="${best[$2]}" 'BEGIN { print us / 1000 }')" "$3"; }
bytes() { echo "$(($(stat -c %s "$1") / 1024)) KiB"; }
printf '%-44s %10s  %s\n' "whole process, $W x $W colour image to EPS" "ms" "output"
row "ruduzu save --colour" save_colour "$(bytes save_colour.eps)"
row "ruduzu save --colour --preview tiff" save_preview "$(bytes save_preview.eps)"
row "ImageMagick convert (epsf)" magick_save "$(bytes magick_save.eps)"
row "Pillow EPS writer" pillow_save "$(bytes pillow_save.eps)"
row "pnmtops" pnmtops_save "$(bytes pnmtops_save.eps)"
echo
printf '%-44s %10s  %s\n' "whole process, $W x $W colour EPS (300 dpi)" "ms" "output"
row "ruduzu load --resolution native" native "$(size_of native.png)"
row "ruduzu info --resolution native (the pass)" info_native \
  "$(grep -o '"resolution":{[^}]*}' info.json)"
row "ruduzu load (72 dpi)" tool_72 "$(size_of tool_72.png)"
row "Ghostscript png16m -r72 -dEPSCrop" gs_72 "$(size_of gs_72.png)"
row "Pillow EPS plugin (72 dpi)" pillow_72 "$(size_of pillow_72.png)"
row "ImageMagick convert -density 72" magick_72 "$(size_of magick_72.png)"
"$python" -c 'import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None
a, b = Image.open(sys.argv[1]).convert("RGB"), Image.open(sys.argv[2]).convert("RGB")
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' native.png source.ppm &&
  echo "the native load holds the source's pixels" ||
  echo "note: the native load differs from the source"
