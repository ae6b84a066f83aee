#!/usr/bin/env bash
# Builds the wheel of pyproject.toml, installs it into a fresh virtual environment of Debian's
# python3 and runs the pytest suite there, held to the tool of a preset build (default
# build/linux). The environment sees Debian's own packages (pytest, mypy, NumPy, pandas) but
# takes vivozuzar from the wheel alone: installed_check.py makes sure the module and its
# library both come from the environment. The wheel's build tree (build/temp.*) is kept between
# runs; the environment is made anew each time.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build/linux}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$source_dir"

# The wheel takes the key the environment names, as setup.py does; without one, the development
# key, which this test asks for by name.
dev_key=ON
[ -n "${VZ_LIBRARY_KEY_FILE:-}${VZ_LIBRARY_KEY:-}" ] && dev_key=OFF
python=/usr/bin/python3
echo "-- wheel"
VZ_ALLOW_DEVELOPMENT_KEY=1 "$python" -m pip wheel --quiet --no-build-isolation --no-deps \
  --no-index --wheel-dir "$work/wheel" .
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps --root-user-action=ignore \
  "$work"/wheel/vivozuzar-*.whl
echo "-- pytest in a fresh virtual environment"
cd "$work"
env -u PYTHONPATH -u LD_LIBRARY_PATH "$work/venv/bin/python" \
  "$source_dir/python/tests/installed_check.py" "$work/venv" "$source_dir/examples"
env -u PYTHONPATH -u LD_LIBRARY_PATH VZ_QDTOOL="$build_dir/tools/qdtool/qdtool" \
  VZ_SOURCE="$source_dir" VZ_DEV_KEY="$dev_key" PYTHONDONTWRITEBYTECODE=1 \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider -rs "$source_dir/python/tests"
