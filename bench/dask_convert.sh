#!/usr/bin/env bash
# The Dask example (examples/dask_convert.py: a local cluster of JOBS worker processes, each
# file through ruduzu.load_to_file) beside `ruduzu convert -j JOBS` on the same folder, side
# by side in one run (farm-bench, the two commands taking turns), whole processes, PNG files
# written: FILES hex-image EPS files of 1000 x 1000 that ruduzu saved, then FILES EPSF
# drawings that Ghostscript renders (612 x 792 at 72 dpi).
#   bench/dask_convert.sh   (BUILD_DIR, default build; FILES, default 150; JOBS, default 8;
#   RUNS, default 5)
# Needs a build with the Python module, farm-bench, python3-dask and python3-distributed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${BUILD_DIR:-build}")
FILES=${FILES:-150}
JOBS=${JOBS:-8}
RUNS=${RUNS:-5}
tool=$build/bin/ruduzu
python=/usr/bin/python3
export PYTHONPATH=$build/python
[ -x "$tool" ] && [ -d "$build/python/ruduzu" ] || { echo "no tool or Python module in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ruduzu-dask-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir hex rendered
"$python" - "$FILES" <<'EOF'
import sys
import numpy as np
import ruduzu

files = int(sys.argv[1])
y, x = np.mgrid[0:1000, 0:1000]
drawing = """%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 612 792
%%EndComments
0.2 setgray 20 20 moveto 590 770 lineto 6 setlinewidth stroke
1 0 0 setrgbcolor 306 396 {r} 0 360 arc fill
/Helvetica findfont 36 scalefont setfont 0 setgray 60 700 moveto (Ruduzu {i}) show
showpage
"""
for i in range(files):
    ruduzu.save(((x * 7 + y * 13 + i) % 256).astype(np.uint8), "hex/h%03d.eps" % i)
    with open("rendered/r%03d.eps" % i, "w") as f:
        f.write(drawing.format(r=100 + i % 50, i=i))
EOF

echo "== $FILES files a folder, $JOBS jobs: A = examples/dask_convert.py, B = ruduzu convert -j $JOBS"
for set in hex rendered; do
  echo "-- $set"
  farm-bench -n "$RUNS" --timeout 600 \
    --vs "sh -c 'rm -rf out-tool && exec $tool convert -q -j $JOBS -r -d out-tool $set'" -- \
    sh -c "rm -rf out-dask && exec $python $root/examples/dask_convert.py $set out-dask --workers $JOBS"
  # Both wrote every file, the same bytes.
  [ "$(ls out-dask | wc -l)" -eq "$FILES" ] && [ "$(ls out-tool | wc -l)" -eq "$FILES" ] ||
    { echo "a run did not write $FILES files" >&2; exit 1; }
  for f in out-tool/*; do cmp -s "$f" "out-dask/${f#out-tool/}" || { echo "$f differs" >&2; exit 1; }; done
done
