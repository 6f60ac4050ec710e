#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing, with sudo when
# not root. Usage: scripts/setup.sh [build|test|windows]   (test adds the test-only tools and
# Pillow's source, scripts/fetch-pillow-source.sh; windows is only what the 32-bit Windows
# build and its tests under wine need)
set -euo pipefail
want=${1:-build}

packages=(cmake ninja-build g++ pkg-config libgtest-dev libtiff-dev libwmf-dev libpng-dev
          libjpeg62-turbo-dev libisal-dev zlib1g-dev
          ghostscript)
if [ "$want" = windows ]; then
  packages=(cmake ninja-build googletest g++-mingw-w64-i686-posix wine wine32:i386)
elif [ "$want" = test ]; then
  packages+=(g++-multilib netpbm libtiff-tools epstool clang clang-format libclang-rt-14-dev
             g++-mingw-w64-i686-posix wine wine32:i386 binutils-mingw-w64-i686
             python3-pil libbenchmark-dev bubblewrap
             pybind11-dev python3-dev python3-numpy python3-pytest python3-pip python3-setuptools
             python3-wheel python3-venv python3-setuptools-whl python3-wheel-whl lintian
             # apt-get source unpacks Pillow's source for its EPS tests (pillow_eps_tests).
             dpkg-dev
             # The producers of the real-producer corpus (tests/corpus).
             imagemagick gnuplot-nox groff-base python3-cairo python3-matplotlib enscript
             graphviz
             # The Dask example (examples/dask_convert.py) and its test; GNU time for its bench.
             python3-dask python3-distributed time
             # The Debian corpus (tests/corpus/debian_corpus.py): packages that ship PostScript
             # and EPS files, and producers; about 40 s to install, with 250 MB of TeX Live.
             texlive-pstricks texlive-metapost asymptote pstoedit fig2dev xfig-libs a2ps
             plotutils groff grace)
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# wine32 exists only for the i386 architecture.
if [ "$want" != build ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$want" = test ]; then "$(dirname "$0")/fetch-pillow-source.sh"; fi
