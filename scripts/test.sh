#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: the plain build, the
# Python package installed by pip and built for other interpreters, the
# sanitizer build (AddressSanitizer, LeakSanitizer, UBSan), the concurrency
# test under ThreadSanitizer, the Linux packages built, checked, installed
# and used, a short run of every fuzz target, the Windows DLL
# cross-built and tested under Wine, with its zip, and the engine
# cross-built for arm64 with its kernels' tests under qemu
# (scripts/aarch64.sh; --full there runs every test program).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh python
bash scripts/install-deps.sh dask
bash scripts/install-deps.sh ccache

# The engine is compiled by several builds with the same flags (the Release
# ones of the Python interpreters and the packages, the Windows DLL's two):
# a compiler cache kept in the checkout compiles each of them once per run.
export CCACHE_DIR="$PWD/build-ccache" CCACHE_BASEDIR="$PWD"
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

build_and_test() { # dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -DQOR_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build"
# Release, as the packages and the other CPythons' extensions are built: the
# engine's objects are compiled once for all of them.
build_and_test build -DCMAKE_BUILD_TYPE=Release
echo "== Python package: pip install with no index, the oldest and newest CPython"
bash bindings/python/tests/other_interpreters.sh build
echo "== sanitizer build"
# Line tables are all a sanitizer's report needs, and much quicker to build.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build-sanitize -DQOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
echo "== ThreadSanitizer build: the concurrency test"
cmake -S . -B build-tsan -DQOR_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target test_threads
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/test_threads
echo "== Linux packages: built, checked, installed and used"
packages=$(bash scripts/packages.sh linux | tail -n 1)
bash scripts/check-debs.sh "$packages"
echo "== fuzz targets: 10 s each from a fixed random start"
bash scripts/fuzz.sh
echo "== windows build (under wine)"
bash scripts/windows.sh
echo "== arm64 build (under qemu): the NEON and portable kernels held to the references"
bash scripts/aarch64.sh
