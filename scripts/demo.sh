#!/usr/bin/env bash
# The main job on the bundled samples: installs what the build needs, builds into build/,
# then runs the ruduzu tool on samples/ and leaves every output under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
scripts/build.sh

tool=build/bin/ruduzu
out=build/demo
rm -rf "$out"
mkdir -p "$out"

step() { printf '\n== %s\n' "$*"; }
run() {
  printf '$ %s\n' "$*"
  "$@"
}

step "1. A grey image saved to EPS by the module, and loaded back"
run "$tool" save samples/ramp.pgm -o "$out/ramp.eps"
run "$tool" info "$out/ramp.eps"
run "$tool" load "$out/ramp.eps" -o "$out/ramp.pgm"
run "$tool" load "$out/ramp.eps" -o "$out/ramp.png"
if cmp -s samples/ramp.pgm "$out/ramp.pgm"; then
  echo "ramp.pgm came back byte for byte"
else
  echo "ramp.pgm did not come back unchanged" >&2
  exit 1
fi

step "2. A binary EPS file with a TIFF preview"
run "$tool" info samples/target_tiff.eps
run "$tool" info --skip-postscript samples/target_tiff.eps
run "$tool" load --skip-postscript samples/target_tiff.eps -o "$out/target_tiff_preview.png"
run "$tool" load samples/target_tiff.eps -o "$out/target_tiff_rendered.png"

samplegen=build/bin/ruduzu_samplegen
if [ -x "$samplegen" ]; then
  step "2b. Binary EPS files with a WMF and with a colour TIFF preview (made by ruduzu_samplegen)"
  run "$samplegen" eps "$out/sample_wmf.eps" --sample-wmf
  run "$samplegen" eps "$out/sample_tiff.eps" --sample-tiff
  run "$tool" info --skip-postscript "$out/sample_wmf.eps" "$out/sample_tiff.eps"
  run "$tool" load --skip-postscript "$out/sample_wmf.eps" -o "$out/sample_wmf_preview.png"
  run "$tool" load --skip-postscript "$out/sample_tiff.eps" -o "$out/sample_tiff_preview.ppm"
fi

step "3. A plain EPSF drawing, rendered through the PostScript sibling"
run "$tool" info samples/target.eps
run "$tool" load samples/target.eps -o "$out/target.png"
run "$tool" load --resolution 144 samples/target.eps -o "$out/target_144dpi.png"

step "4. The samples at once: images to EPS, EPS files to PNG, four at a time"
run "$tool" convert -j 4 -d "$out/converted" samples/ramp.pgm samples/gradient.eps \
  samples/no-preview.eps samples/target.eps samples/target_tiff.eps

step "Outputs"
find "$out" -type f | sort | while read -r file; do
  printf '  %-45s %8s bytes\n' "$file" "$(stat -c %s "$file")"
done
echo
echo "demo done: outputs are in $out/"
