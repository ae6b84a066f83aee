#!/bin/bash
# The 32-bit Windows DLL under Wine beside the native x86-64 library, on the same machine in one
# run: bench/MessageTiming.cpp, built by the bench preset (linked with libVIVozuZar.so) and by the
# mingw preset (linked with VIVozuZar.dll), runs alternately natively and under Wine, each shape's
# fastest figure of all rounds is kept, and the ratio DLL / native is printed per shape.
#     cmake --preset bench && cmake --build --preset bench --target vz_message_timing
#     cmake --preset mingw && cmake --build --preset mingw --target vz_message_timing
#     bash tools/message-wine-ratio.sh [RUNS]        # default 3 runs of each, alternating
# A timing, unlike the instruction count of tools/message-instructions.sh, moves with the load of
# a shared machine: the runs alternate so that both programs see the same moments of it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
native=build/bench/bench/vz_message_timing
dll=build/mingw/bench/vz_message_timing.exe
[ -x "$native" ] || { echo "no $native: build the bench preset first" >&2; exit 2; }
[ -f "$dll" ] || { echo "no $dll: build the mingw preset first" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < runs; i++)); do
  "$native" >>"$out/native"
  (cd "$(dirname "$dll")" &&
    WINEDEBUG=-all WINEPREFIX="$PWD/../wineprefix" wine "./$(basename "$dll")") | tr -d '\r' >>"$out/dll"
done
# The fastest figure of each shape over all runs.
best() { awk '{ if (!($1 in m) || $2 < m[$1]) m[$1] = $2 } END { for (k in m) print k, m[k] }' "$1" | sort; }
printf '%-8s %14s %14s %7s\n' shape native-ns/item dll-ns/item ratio
join <(best "$out/native") <(best "$out/dll") |
  awk '{ printf "%-8s %14.2f %14.2f %7.2f\n", $1, $2, $3, $3 / $2 }'
