#!/usr/bin/env bash
# Installs what is missing (when run as root), then builds and tests every target:
# Linux native (g++) and its suite again under valgrind memcheck, the Python package's wheel in a
# fresh virtual environment with the pytest suite run there, Linux with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), the 32-bit Windows DLL (i686 mingw-w64) with its tests under
# 32-bit Wine, the same DLL with Microsoft's C++ ABI (clang and lld-link in MSVC mode) with its
# ABI client and C client under Wine, the suite under ThreadSanitizer (clang), a bounded run of
# every fuzz target (libFuzzer, clang), and the suite and the fuzz targets' bounded runs again as
# 32-bit x86 Linux programs under AddressSanitizer and UndefinedBehaviorSanitizer (clang -m32).
# The shipped builds (linux, mingw) also make the reference of the public headers with Doxygen, a warning failing it.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build doxygen g++ clang libclang-rt-14-dev googletest libgtest-dev libssl-dev
  libxml2-dev libbenchmark-dev libquickfix-dev libcli11-dev g++-mingw-w64-i686 wine wine32:i386
  pkgconf dpkg-dev pybind11-dev python3-dev python3-pytest g++-multilib libc6-dev-i386 valgrind
  python3-pip python3-setuptools python3-wheel python3-venv mypy python3-numpy python3-pandas
  lld llvm libc++-14-dev)
# shellcheck source=tools/ensure-packages.sh
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"

# Builds and test runs use as many jobs as the machine has cores, or VZ_JOBS when it is set (to
# hold a shared machine to fewer). The test presets themselves take CTEST_PARALLEL_LEVEL.
jobs="${VZ_JOBS:-$(nproc)}"
case "$jobs" in '' | *[!0-9]* | 0) echo "VZ_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;; esac
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs"
echo "== $jobs jobs"

# msvc before mingw: the mingw build's release zip (its package test) carries the MSVC-ABI DLL
# from the msvc build tree.
for preset in linux linux-asan msvc mingw tsan fuzz linux32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = linux ]; then
    # The native suite again under valgrind memcheck, in shards: no report and no leak.
    echo "== valgrind"
    ctest --preset valgrind -j "$jobs"
    # The wheel of pyproject.toml in a fresh virtual environment, its suite held to this tool.
    echo "== python wheel"
    bash python/tests/wheel-in-venv.sh build/linux
  fi
done

# The benchmark suite is built so that it keeps up with the library; timings are never a test.
echo "== bench (built only; run it with build/bench/bench/vz_bench)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
