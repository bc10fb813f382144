#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 64-bit Windows DLL: installs the cross toolchain and Wine when missing,
# cross-builds qor_json.dll (with its import library), the GoogleTest suite
# and the LoadLibrary host into build-windows, then runs every test under
# Wine, the check of the DLL's export and import tables included. Last, the
# zip a Windows user gets (scripts/packages.sh windows) and its checks, a
# MinGW and an MSVC-mode host built against its CMake package among them
# (scripts/check-zip.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh windows

build=build-windows
# The toolchain file counts only when the build directory is made.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# Release, as the zip's DLL is built: the two builds then share their objects
# through the test command's compiler cache.
cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
# The test programs mix clang's objects with the MinGW gcc's libstdc++, whose
# type-name strings differ in padding; the linker keeps one copy and says so
# for every program. That note alone is dropped.
cmake --build "$build" -j "$jobs" 2>&1 | { grep -v 'duplicate section .* has different size' || true; }

# A prefix of our own, 64-bit only, no display, no Mono or Gecko installers.
export WINEPREFIX="$PWD/$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix (first run only)"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# One server and one set of Wine's own background processes for the whole
# run, started here with their output on /dev/null: started by the first test
# instead, they would hold ctest's output pipe open until its timeout.
wineserver --persistent || echo "using the Wine server already running for this prefix"
trap 'wineserver --kill' EXIT
wine cmd /c exit >/dev/null 2>&1
# Now and then Wine fails to start a process at all: the test ends within
# milliseconds, with no output. A second try tells that from a failing
# test, which fails both times.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2

echo "== the Windows zip"
packages=$(bash scripts/packages.sh windows | tail -n 1)
bash scripts/check-zip.sh "$packages"/qor_json-*-win64.zip
