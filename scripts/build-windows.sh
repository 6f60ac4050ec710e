#!/usr/bin/env bash
# Cross-builds the 32-bit Windows artifacts into build-win/ with mingw-w64: Zazuze.dll and
# Ruduzu.dll in build-win/bin/, and the test programs beside them (extra arguments go to
# CMake). Installs what the build needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build-win
