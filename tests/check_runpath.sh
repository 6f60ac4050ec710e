#!/bin/sh
# Fails when an ELF file's RUNPATH or RPATH has an empty or relative entry: the loader takes
# an empty entry for the current folder and a relative one from the current folder, so a
# library planted there would be loaded. Absolute and $ORIGIN-relative entries pass.
# usage: check_runpath.sh FILE_OR_FOLDER...   (a folder: every ELF file below it)
set -eu
status=0
checked=0
list=$(mktemp)
trap 'rm -f "$list"' EXIT
for target in "$@"; do
  [ -e "$target" ] || { echo "$target: no such file or folder" >&2; exit 1; }
  find "$target" -type f -print >>"$list"
done
while IFS= read -r file; do
  [ "$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' \n')" = '177ELF' ] || continue
  checked=$((checked + 1))
  dynamic=$(readelf -d "$file" 2>/dev/null) || { echo "$file: readelf fails" >&2; status=1; continue; }
  paths=$(printf '%s\n' "$dynamic" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  for path in $(printf '%s\n' "$paths" | tr ' ' '?'); do
    case ":$path:" in
      *::*) echo "$file: [$path] has an empty entry" >&2; status=1 ;;
    esac
    old_ifs=$IFS
    IFS=:
    for entry in $path; do
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'* | '') ;;
        *) echo "$file: [$path] has the relative entry $entry" >&2; status=1 ;;
      esac
    done
    IFS=$old_ifs
  done
done <"$list"
[ "$checked" -gt 0 ] || { echo "no ELF file found in $*" >&2; exit 1; }
exit $status
