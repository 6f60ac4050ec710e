#!/bin/sh
# Checks that a C++ library defines only the symbols of its namespace (functions, and the
# type information of its classes), everything else it holds staying hidden, and that it
# defines each expected symbol (given by the start of its demangled name).
# usage: check_library_exports.sh LIBRARY NAMESPACE [EXPECTED...]
set -eu
library=$1
namespace=$2
shift 2
symbols=$(nm -DC --defined-only "$library" | cut -d' ' -f3-)
[ -n "$symbols" ] || { echo "$library exports nothing" >&2; exit 1; }
stray=$(printf '%s\n' "$symbols" |
  grep -Ev "^((typeinfo( name)?|vtable) for )?$namespace::" || true)
if [ -n "$stray" ]; then
  printf 'exports of %s outside %s::\n%s\n' "$library" "$namespace" "$stray" >&2
  exit 1
fi
for expected in "$@"; do
  if ! printf '%s\n' "$symbols" | grep -qF -- "$expected"; then
    printf '%s does not export %s\n' "$library" "$expected" >&2
    exit 1
  fi
done
