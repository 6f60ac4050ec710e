#!/bin/sh
# Checks a shared library's exports against a committed list of an earlier release's symbols:
# each listed symbol must still be exported (new ones are allowed and named).
# usage: check_library_abi.sh LIBRARY SYMBOL_LIST
set -eu
library=$1
list=$2
exported=$(mktemp)
listed=$(mktemp)
trap 'rm -f "$exported" "$listed"' EXIT
nm -D --defined-only -P "$library" | cut -d' ' -f1 | sort -u > "$exported"
[ -s "$exported" ] || { echo "$library exports nothing" >&2; exit 1; }
grep -v '^#' "$list" | sort -u > "$listed"
added=$(comm -13 "$listed" "$exported" | c++filt)
removed=$(comm -23 "$listed" "$exported" | c++filt)
[ -z "$added" ] || printf 'symbols added since %s:\n%s\n' "$list" "$added"
if [ -n "$removed" ]; then
  printf 'symbols of %s that %s no longer exports:\n%s\n' "$list" "$library" "$removed" >&2
  exit 1
fi
