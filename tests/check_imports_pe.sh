#!/bin/sh
# Compares the libraries a Windows DLL or program imports with the expected names: a
# static build imports no compiler runtime (libgcc, libstdc++, libwinpthread).
# usage: check_imports_pe.sh OBJDUMP FILE NAME...
set -eu
objdump=$1
file=$2
shift 2
actual=$("$objdump" -p "$file" | awk '/^\tDLL Name: /{print $3}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
echo "imports of $file: $actual"
if [ "$actual" != "$expected" ]; then
  echo "expected: $expected" >&2
  exit 1
fi
