#!/usr/bin/env bash
# The Dask example (examples/dask_convert.py: a local cluster of JOBS worker processes, each
# file through ruduzu.load_to_file) beside `ruduzu convert -j JOBS` on the same folder, side
# by side in one run (the two commands taking turns, RUNS rounds), whole processes, PNG files
# written: FILES hex-image EPS files of 1000 x 1000 that ruduzu saved, then FILES EPSF
# drawings that Ghostscript renders (612 x 792 at 72 dpi).
#   bench/dask_convert.sh   (BUILD_DIR, default build; FILES, default 150; JOBS, default 8;
#   RUNS, default 5)
# Prints each command's best and median wall time and the peak resident memory of its largest
# process (GNU time's maximum resident set size).
# Needs a build with the Python module, GNU time, python3-dask and python3-distributed.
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

# turns NAME_A COMMAND_A NAME_B COMMAND_B: RUNS rounds, one run of each a round; then each one's
# best and median wall time in ms and its largest process's peak resident memory.
turns() {
  local -a times_a=() times_b=() peaks_a=() peaks_b=()
  local round start end
  for round in $(seq "$RUNS"); do
    for side in a b; do
      local command=$2
      [ "$side" = b ] && command=$4
      start=$(date +%s%N)
      /usr/bin/time -f %M -o peak.txt sh -c "$command" >/dev/null 2>run.err ||
        { echo "run failed: $command" >&2; cat run.err >&2; exit 1; }
      end=$(date +%s%N)
      if [ "$side" = a ]; then
        times_a+=($(((end - start) / 1000000))); peaks_a+=($(tail -n 1 peak.txt))
      else
        times_b+=($(((end - start) / 1000000))); peaks_b+=($(tail -n 1 peak.txt))
      fi
    done
  done
  summary() {
    local name=$1; shift
    printf '%s\n' "$@" | sort -n | awk -v n="$name" '{ t[NR] = $1 }
      END { printf "  %-34s best %7d ms  median %7d ms", n, t[1], t[int((NR + 1) / 2)] }'
  }
  summary "$1" "${times_a[@]}"; printf '  peak %6d MiB\n' $(($(printf '%s\n' "${peaks_a[@]}" | sort -n | tail -n 1) / 1024))
  summary "$3" "${times_b[@]}"; printf '  peak %6d MiB\n' $(($(printf '%s\n' "${peaks_b[@]}" | sort -n | tail -n 1) / 1024))
}

echo "== $FILES files a folder, $JOBS jobs, $RUNS rounds taking turns"
for set in hex rendered; do
  echo "-- $set"
  turns "examples/dask_convert.py" \
    "rm -rf out-dask && exec $python $root/examples/dask_convert.py $set out-dask --workers $JOBS" \
    "ruduzu convert -j $JOBS" "rm -rf out-tool && exec $tool convert -q -j $JOBS -r -d out-tool $set"
  # Both wrote every file, the same bytes.
  [ "$(ls out-dask | wc -l)" -eq "$FILES" ] && [ "$(ls out-tool | wc -l)" -eq "$FILES" ] ||
    { echo "a run did not write $FILES files" >&2; exit 1; }
  for f in out-tool/*; do cmp -s "$f" "out-dask/${f#out-tool/}" || { echo "$f differs" >&2; exit 1; }; done
done
