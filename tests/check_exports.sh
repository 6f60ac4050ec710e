#!/bin/sh
# Compares the dynamic symbols a module defines with the expected list.
# usage: check_exports.sh MODULE NAME...
set -eu
module=$1
shift
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$actual" != "$expected" ]; then
  echo "exports of $module: [$actual], expected [$expected]" >&2
  exit 1
fi
