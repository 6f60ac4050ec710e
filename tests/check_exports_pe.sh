#!/bin/sh
# Compares the export table of a Windows DLL with the expected names.
# usage: check_exports_pe.sh OBJDUMP DLL NAME...
set -eu
objdump=$1
dll=$2
shift 2
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/{print $3}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
echo "exports of $dll: $actual"
if [ "$actual" != "$expected" ]; then
  echo "expected: $expected" >&2
  exit 1
fi
