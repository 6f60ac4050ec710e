#!/bin/sh
# Fails when a binary's RUNPATH has an empty entry: the loader takes it for the current
# folder, so a library planted there would be loaded.
# usage: check_runpath.sh BINARY...
set -eu
status=0
for binary in "$@"; do
  runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case ":$runpath:" in
    *::*) echo "$binary: RUNPATH [$runpath] has an empty entry" >&2; status=1 ;;
  esac
done
exit $status
