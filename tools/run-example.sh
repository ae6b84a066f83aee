#!/usr/bin/env bash
# Builds the library natively and runs the main job on the shipped examples.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux
./build/linux/examples/dict_tour
