#!/bin/bash
# Instructions per item of the message hot path, counted by callgrind (repeatable, whatever
# else the machine does; a timing on a shared machine is not): the benchmark's shapes, the
# answer of 1,000 rows x 20 and x 200 columns written, read by column and by field number, and
# the request of 20 fields set by field number. Needs the bench build:
#     cmake --preset bench && cmake --build --preset bench
#     bash tools/message-instructions.sh [BUILD_DIR]        # default build/bench
set -euo pipefail
build=${1:-build/bench}
program=$build/bench/vz_message_count
[ -x "$program" ] || { echo "no $program: build the bench preset first" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %8s %16s\n' shape columns instructions/item
for run in "write 20" "column 20" "field 20" "write 200" "column 200" "field 200" "set 20"; do
  set -- $run
  items=$(valgrind --tool=callgrind --toggle-collect='Count_*' --callgrind-out-file="$out/cg" \
    "$program" "$1" "$2" 2>"$out/log" | cut -d' ' -f1)
  total=$(sed -n 's/.*Collected : *//p' "$out/log" | tr -d ,)
  awk -v s="$1" -v c="$2" -v t="$total" -v n="$items" 'BEGIN { printf "%-8s %8s %16.1f\n", s, c, t / n }'
done
