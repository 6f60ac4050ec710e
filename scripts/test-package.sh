#!/usr/bin/env bash
# Checks the library as others use it, from a build (build/, or BUILD_DIR): installs into a
# temporary prefix, runs the installed tool with no environment, builds examples/ out of tree
# against the installed tree with CMake and with pkg-config and runs it, runs the Python tests
# on the installed package, on one made by `pip install --no-build-isolation` and on one pip
# builds in a fresh venv, then makes the Debian packages, checks their files and dependencies,
# runs lintian on them, unpacks them in a throwaway root and, as root, installs them with
# dpkg -i, builds the example against them both ways, runs the Python tests on them and
# purges them.
# usage: scripts/test-package.sh [--quick]   (--quick: no pip build, no Debian packages; the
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
# The whole suite, each run on the package it names (RUDUZU_EXPECT_PACKAGE: the suite stops
# when `import ruduzu` finds another).
run_pytest() {  # site folder (empty: the system's, where python3-ruduzu installs)
  env -i PATH=/usr/bin:/bin HOME="$work" PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$1" RUDUZU_SAMPLES_DIR="$root/samples" \
    RUDUZU_EXPECT_PACKAGE="${1:-/usr/lib/python3/dist-packages}/ruduzu" \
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
  copy_source() {  # folder
    mkdir "$1"
    tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./python/build \
      --exclude='./python/*.egg-info' -cf - . | tar -C "$1" -xf -
  }
  copy_source "$work/source"
  "$python" -m pip install -q --no-build-isolation --no-deps --target "$work/pip-site" \
    "$work/source/python" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install failed"; }
  tests/check_runpath.sh "$work/pip-site"
  run_pytest "$work/pip-site"

  echo "== pip install ./python in a fresh venv"
  # pip's own isolated build, as without Debian's python3-wheel: its setuptools and wheel come
  # from Debian's wheels (no package index here); NumPy, the declared dependency, from the
  # system's site.
  copy_source "$work/source-venv"
  "$python" -m venv --system-site-packages "$work/venv"
  venv_python=$work/venv/bin/python
  env -i PATH=/usr/bin:/bin HOME="$work" PIP_NO_INDEX=1 PIP_FIND_LINKS=/usr/share/python-wheels \
    "$venv_python" -m pip install -q "$work/source-venv/python" >"$work/pip-venv.log" 2>&1 ||
    { cat "$work/pip-venv.log"; fail "pip install ./python failed in a fresh venv"; }
  venv_site=$("$venv_python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
  tests/check_runpath.sh "$venv_site/ruduzu"
  (cd / && env -i PATH=/usr/bin:/bin PYTHONDONTWRITEBYTECODE=1 "$venv_python" -c "
import importlib.metadata, ruduzu, sys
assert ruduzu.__file__.startswith(sys.argv[1]), ruduzu.__file__
assert 'numpy' in importlib.metadata.requires('ruduzu'), importlib.metadata.requires('ruduzu')
assert ruduzu.load(sys.argv[2]).shape == (2, 4, 1)" "$venv_site" "$sample") ||
    fail "the package pip installed in the venv does not load $sample or lacks numpy"
  # The wheel holds the library once, under the name the binding loads.
  libs=$(cd "$venv_site/ruduzu/_libs" && echo libruduzu.so*)
  [ "$libs" = libruduzu.so.1 ] && [ ! -L "$venv_site/ruduzu/_libs/libruduzu.so.1" ] ||
    fail "the pip-installed package holds $libs, not the one file libruduzu.so.1"
  env -i PATH=/usr/bin:/bin HOME="$work" PYTHONDONTWRITEBYTECODE=1 RUDUZU_SAMPLES_DIR="$root/samples" \
    RUDUZU_EXPECT_PACKAGE="$venv_site/ruduzu" "$venv_python" -m pytest -q -p no:cacheprovider "$root/python/tests"
fi
[ "$quick" = --quick ] && { echo "quick package checks passed"; exit 0; }

echo "== Debian packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$work/cpack.log" >"$work/debs"
deb_of() {  # package name: its .deb from this cpack run
  grep "/$1_[^/]*\.deb$" "$work/debs" || fail "cpack made no $1 package"
}
packages=(libruduzu1 libruduzu-dev ruduzu)
if [ -n "${has_python:-}" ]; then packages+=(python3-ruduzu); fi
debs=()
for p in "${packages[@]}"; do debs+=("$(deb_of "$p")"); done
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
expect_field() {  # package field word...: the field names each word
  local value w
  value=$(field "$1" "$2")
  for w in "${@:3}"; do grep -q "$w" <<<"$value" || fail "$1's $2 lacks $w: $value"; done
}
# Shared-library dependencies computed by dpkg-shlibdeps; Ghostscript is run, not linked.
expect_field libruduzu1 Depends ghostscript libtiff libpng libwmf libisal zlib1g libstdc++ libc6
# The renderers run confined where bubblewrap is installed.
expect_field libruduzu1 Recommends bubblewrap
expect_field libruduzu-dev Depends 'libruduzu1 (= '
expect_field ruduzu Depends 'libruduzu1 (= ' libc6
if [ -n "${has_python:-}" ]; then
  expect_field python3-ruduzu Depends 'libruduzu1 (= ' 'python3 (>= ' 'python3 (<< ' python3-numpy
fi
for p in "${packages[@]}"; do
  [ "$(field "$p" Priority)" = optional ] || fail "$p is not of priority optional"
done
[ "$(field libruduzu1 Section)" = libs ] && [ "$(field libruduzu-dev Section)" = libdevel ] ||
  fail "the library packages are not in libs and libdevel"
package_files() {  # package: its files, one a line, with a leading l for a symbolic link
  dpkg-deb -c "$(deb_of "$1")" | awk '{ sub(/^\.\//, "", $6); print ($1 ~ /^l/ ? "l " : "") $6 }'
}
expect_files() {  # package file...
  local p=$1 f
  shift
  package_files "$p" >"$work/files-$p"
  for f in "$@" usr/share/doc/"$p"/copyright usr/share/doc/"$p"/changelog.Debian.gz; do
    grep -qx "$f" "$work/files-$p" || fail "$p lacks $f"
  done
}
# The versioned shared object once, its names as links.
expect_files libruduzu1 usr/lib/libruduzu.so.1.0.0 'l usr/lib/libruduzu.so.1' \
  usr/lib/ruduzu/libZazuze.so usr/lib/ruduzu/Ruduzu.so usr/lib/ruduzu/Ruzivo.so \
  usr/lib/ruduzu/Vuzari.so usr/lib/ruduzu/Ravodu.so usr/lib/ruduzu/ravodu_play
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect_files libruduzu-dev 'l usr/lib/libruduzu.so' usr/include/ruduzu/ruduzu.h \
  usr/include/ruduzu/kernel/zazuze.h usr/lib/cmake/Ruduzu/RuduzuConfig.cmake \
  usr/lib/cmake/Ruduzu/RuduzuTargets.cmake "usr/lib/$multiarch/pkgconfig/ruduzu.pc"
expect_files ruduzu usr/bin/ruduzu usr/share/man/man1/ruduzu.1.gz \
  usr/share/bash-completion/completions/ruduzu usr/lib/cmake/Ruduzu/RuduzuToolTargets.cmake
if [ -n "${has_python:-}" ]; then
  expect_files python3-ruduzu usr/lib/python3/dist-packages/ruduzu/__init__.py \
    usr/lib/python3/dist-packages/ruduzu/pillow.py usr/lib/python3/dist-packages/ruduzu/_errors.py \
    usr/lib/python3/dist-packages/ruduzu/_keywords.py \
    usr/lib/python3/dist-packages/ruduzu/__init__.pyi usr/lib/python3/dist-packages/ruduzu/py.typed
  grep -q "^usr/lib/python3/dist-packages/ruduzu/_ruduzu.*\.so$" "$work/files-python3-ruduzu" ||
    fail "python3-ruduzu lacks the Python binding"
fi
grep -q "\.so\.1\.0\.0$" "$work/files-libruduzu-dev" && fail "libruduzu-dev holds the library itself"

echo "== lintian"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh test)"
# Every error and warning fails; the output is the record of a clean run.
lintian_status=0
lintian --fail-on error,warning --info "${debs[@]}" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian finds the packages faulty"
echo "lintian: no error, no warning in ${packages[*]}"

echo "== packages unpacked in a throwaway root"
for d in "${debs[@]}"; do dpkg -x "$d" "$work/root"; done
tests/check_runpath.sh "$work/root"
if find "$work/root" -type f -exec file {} + | grep ELF | grep -q "not stripped"; then
  fail "an ELF file of the packages is not stripped"
fi
env -i PATH=/usr/bin:/bin "$work/root/usr/bin/ruduzu" info "$sample" >/dev/null ||
  fail "the packaged tool does not run from its unpacked root"
if [ -n "${has_python:-}" ]; then python_loads "$work/root/usr/lib/python3/dist-packages"; fi

# Installed on the machine (CI is root on a fresh machine), used with nothing of this tree on
# any path, then purged. Not where the packages were installed before this run.
if [ "$(id -u)" -ne 0 ]; then
  echo "package checks passed (not root: dpkg -i of the packages not tried)"
  exit 0
fi
exec 9>/var/lock/ruduzu-package-test.lock
flock 9
if dpkg-query -W "${packages[@]}" >/dev/null 2>&1; then
  echo "package checks passed (packages already installed here: dpkg -i not tried)"
  exit 0
fi
purge() {
  dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1 || cat "$work/purge.log" >&2
  rm -rf "$work"
}
trap purge EXIT
echo "== dpkg -i ${packages[*]}"
dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
cd /  # nothing of this tree in the working folder either
clean=(env -i PATH=/usr/bin:/bin HOME="$work" PYTHONDONTWRITEBYTECODE=1)
"${clean[@]}" ruduzu info --json "$sample" | grep -q '"width":4,"height":2' ||
  fail "the installed tool does not identify $sample"
echo "== example with CMake against the installed packages"
"${clean[@]}" cmake -S "$root/examples" -B "$work/example-system" -G Ninja >/dev/null
grep -qx "Ruduzu_DIR:PATH=/usr/lib/cmake/Ruduzu" "$work/example-system/CMakeCache.txt" ||
  fail "the example did not find the installed CMake package"
"${clean[@]}" cmake --build "$work/example-system" >/dev/null
run_probe "$work/example-system/eps_probe"
echo "== example with pkg-config against the installed packages"
# shellcheck disable=SC2046
"${clean[@]}" g++ -std=c++17 -Wall -Werror -o "$work/eps_probe_system" "$root/examples/eps_probe.cpp" \
  $("${clean[@]}" pkg-config --cflags --libs ruduzu)
run_probe "$work/eps_probe_system"
if [ -n "${has_python:-}" ]; then
  echo "== python3-ruduzu"
  "${clean[@]}" "$python" -c \
    "import ruduzu; assert ruduzu.__file__ == '/usr/lib/python3/dist-packages/ruduzu/__init__.py', ruduzu.__file__"
  python_loads ""
  run_pytest ""
fi
dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge failed"; }
for f in /usr/lib/libruduzu.so.1 /usr/lib/ruduzu /usr/bin/ruduzu /usr/lib/python3/dist-packages/ruduzu; do
  [ ! -e "$f" ] || fail "$f is left after dpkg --purge"
done
echo "package checks passed (${debs[*]})"
