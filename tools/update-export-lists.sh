#!/usr/bin/env bash
# Rewrites the committed export lists (cmake/exports-linux.txt, cmake/exports-mingw.txt,
# cmake/exports-msvc.txt) from the libraries as they are built now. Run it after adding or
# removing an exported name, review the diff of the lists, and commit them with the change; the
# export_list test compares against them.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in linux mingw msvc; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target update-export-lists
done
git --no-pager diff --stat -- cmake/exports-linux.txt cmake/exports-mingw.txt \
  cmake/exports-msvc.txt 2>/dev/null || true
