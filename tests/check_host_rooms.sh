#!/usr/bin/env bash
# The host library's rooms stand in floors: public over roads over codecs over system over
# base. A room may include only the rooms below it (and the public header): an include that
# runs back up, or across into the tool, fails with the file and the line.
# Usage: tests/check_host_rooms.sh HOST_DIR
set -euo pipefail
host=$1
floors=(base system codecs roads public)
status=0
for ((floor = 0; floor < ${#floors[@]}; floor++)); do
  room=${floors[floor]}
  above=("${floors[@]:floor+1}")
  [ ${#above[@]} -gt 0 ] || continue
  pattern="#include \"($(IFS='|'; echo "${above[*]}"))/"
  if hits=$(grep -rnE "$pattern" "$host/$room"); then
    echo "$room includes a room above it:"
    echo "$hits"
    status=1
  fi
done
exit $status
