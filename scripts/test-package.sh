#!/usr/bin/env bash
# Checks the library as others use it, from a build (build/, or BUILD_DIR): installs into a
# temporary prefix, runs the installed tool with no environment, builds examples/ out of tree
# against the installed tree with CMake and with pkg-config and runs it, runs the Python tests
# on the installed package and on one made by `pip install --no-build-isolation`, then makes
# the Debian package and checks its files and dependencies in a throwaway root.
# usage: scripts/test-package.sh [--quick]   (--quick: no pip build, no Debian package; the
# form CTest runs at every landing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-$root/build}
quick=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
sample=$root/samples/gradient.eps      # a hex image: 4 x 2 grey
rendered=$root/samples/target.eps      # plain EPSF, rendered through Ghostscript
fail() { echo "test-package: $*" >&2; exit 1; }

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/ruduzu lib/libruduzu.so include/ruduzu/ruduzu.h lib/ruduzu/libZazuze.so \
         lib/ruduzu/Ruduzu.so lib/ruduzu/Ruzivo.so lib/ruduzu/Vuzari.so lib/ruduzu/Ravodu.so \
         lib/ruduzu/ravodu_play lib/cmake/Ruduzu/RuduzuConfig.cmake lib/pkgconfig/ruduzu.pc \
         share/man/man1/ruduzu.1; do
  [ -e "$prefix/$f" ] || fail "installed tree lacks $f"
done

echo "== no empty or relative RUNPATH entry in the installed tree"
tests/check_runpath.sh "$prefix"

echo "== installed tool, empty environment"
env -i PATH=/usr/bin:/bin "$prefix/bin/ruduzu" info --json "$sample" | grep -q '"width":4,"height":2' ||
  fail "installed tool does not identify $sample"
env -i PATH=/usr/bin:/bin "$prefix/bin/ruduzu" load "$rendered" -o "$work/rendered.png" ||
  fail "installed tool does not render $rendered"

probe_expect='streamed 2 rows; loaded 4 x 2 x 1, pixel sum 924'
run_probe() {  # program
  local out
  out=$(env -i PATH=/usr/bin:/bin "$1" "$sample" | tail -1)
  [ "$out" = "$probe_expect" ] || fail "$1 printed '$out', not '$probe_expect'"
  env -i PATH=/usr/bin:/bin "$1" "$rendered" >/dev/null || fail "$1 cannot load $rendered"
}

echo "== example with CMake"
cmake -S examples -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
run_probe "$work/example/eps_probe"

echo "== example with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Werror -o "$work/eps_probe_pc" examples/eps_probe.cpp \
  $(pkg-config --cflags --libs ruduzu) -Wl,-rpath,"$(pkg-config --variable=libdir ruduzu)"
run_probe "$work/eps_probe_pc"

python=/usr/bin/python3  # the interpreter Debian's python3-* packages serve
run_pytest() {  # site folder
  env -i PATH=/usr/bin:/bin HOME="$work" PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$1" RUDUZU_SAMPLES_DIR="$root/samples" \
    "$python" -m pytest -q -p no:cacheprovider "$root/python/tests"
}
python_loads() {  # site folder: the package imports and loads the sample
  env -i PATH=/usr/bin:/bin PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$1" "$python" -c \
    "import sys, ruduzu, ruduzu.pillow; assert ruduzu.load(sys.argv[1]).shape == (2, 4, 1)" \
    "$sample" || fail "the Python package in $1 does not load $sample"
}
site=$prefix/lib/python3/dist-packages
if [ -e "$site/ruduzu/__init__.py" ]; then
  echo "== Python package installed by CMake"
  has_python=1
  if [ "$quick" = --quick ]; then python_loads "$site"; else run_pytest "$site"; fi
fi
if [ -n "${has_python:-}" ] && [ "$quick" != --quick ]; then
  echo "== Python package installed by pip"
  # pip builds inside the source folder: a copy, so that ours stays clean.
  mkdir "$work/source"
  tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./python/build \
    --exclude='./python/*.egg-info' -cf - . | tar -C "$work/source" -xf -
  "$python" -m pip install -q --no-build-isolation --no-deps --target "$work/pip-site" \
    "$work/source/python" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install failed"; }
  tests/check_runpath.sh "$work/pip-site"
  run_pytest "$work/pip-site"
fi
[ "$quick" = --quick ] && { echo "quick package checks passed"; exit 0; }

echo "== Debian package"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls -t "$build"/ruduzu_*.deb | head -1)
depends=$(dpkg-deb -f "$deb" Depends)
for d in ghostscript libtiff libpng libwmf libstdc++; do
  grep -q "$d" <<<"$depends" || fail "$deb does not depend on $d: $depends"
done
# The renderers run confined where bubblewrap is installed.
grep -q bubblewrap <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "$deb does not recommend bubblewrap"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/deb-files"
for f in usr/bin/ruduzu usr/lib/libruduzu.so.1 usr/include/ruduzu/ruduzu.h \
         usr/lib/ruduzu/libZazuze.so usr/lib/ruduzu/Ruduzu.so usr/lib/ruduzu/Ruzivo.so \
         usr/lib/ruduzu/Vuzari.so usr/lib/ruduzu/Ravodu.so usr/lib/ruduzu/ravodu_play \
         usr/lib/cmake/Ruduzu/RuduzuConfig.cmake usr/lib/pkgconfig/ruduzu.pc \
         usr/share/man/man1/ruduzu.1; do
  grep -qx "$f" "$work/deb-files" || fail "$deb lacks $f"
done
if [ -n "${has_python:-}" ]; then
  for f in __init__.py pillow.py _errors.py; do
    grep -qx "usr/lib/python3/dist-packages/ruduzu/$f" "$work/deb-files" || fail "$deb lacks $f"
  done
  grep -q "usr/lib/python3/dist-packages/ruduzu/_ruduzu.*\.so" "$work/deb-files" ||
    fail "$deb lacks the Python binding"
fi
dpkg -x "$deb" "$work/root"
tests/check_runpath.sh "$work/root"
env -i PATH=/usr/bin:/bin "$work/root/usr/bin/ruduzu" info "$sample" >/dev/null ||
  fail "the packaged tool does not run from its unpacked root"
if [ -n "${has_python:-}" ]; then python_loads "$work/root/usr/lib/python3/dist-packages"; fi
echo "package checks passed ($deb: $depends)"
