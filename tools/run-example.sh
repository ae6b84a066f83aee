#!/usr/bin/env bash
# Builds the library and qdtool natively, then decodes the shipped answer (an order query: return
# header with cookies and a next-page marker, three rows) with the shipped dictionary and
# field-mapper file, and the request that asked for it (its session number is enciphered with the
# development key, under which the capture was written).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/ensure-packages.sh
. tools/ensure-packages.sh
ensure_packages cmake ninja-build g++ googletest libgtest-dev pkgconf libcli11-dev
# Of the configure step's output, the library's own notices: which library key is in use (the
# request below can be read only under the development key it was written with).
cmake --preset linux | { grep -F 'VIVozuZar:' || true; }
# As many jobs as the machine has cores, or VZ_JOBS, as the test command takes them.
jobs="${VZ_JOBS:-$(nproc)}"
case "$jobs" in '' | *[!0-9]* | 0) echo "VZ_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;; esac
cmake --build --preset linux --target qdtool -j "$jobs" >/dev/null
qdtool=./build/linux/tools/qdtool/qdtool
set -x
"$qdtool" msg decode --dict examples/quote-dict.xml --mapper examples/quote-mapper.xml --struct 11 \
  examples/order-query-answer.msg
"$qdtool" msg decode --dict examples/quote-dict.xml --struct 10 --coded 101 \
  examples/order-query-request.msg
