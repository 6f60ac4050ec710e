#!/usr/bin/env bash
# Installs what the build needs, builds, and identifies the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
scripts/build.sh
for sample in samples/*.eps; do
  build/bin/ruduzu-identify "$sample"
done
