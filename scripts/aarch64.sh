#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine on 64-bit ARM, under emulation: installs Debian's arm64 cross
# compiler and qemu-user when missing, cross-builds into build-arm
# (cmake/aarch64-linux-gnu.cmake) and runs under qemu-aarch64 the tests that
# hold every kernel the build has there, NEON and portable, to the
# references: agreement, the standard reading, paths, every byte in every
# position, and the texts against an unreadable page.
#
#   bash scripts/aarch64.sh          # those tests: the test command's part
#   bash scripts/aarch64.sh --full   # every test program and the command's
#                                    # tests, all built; then the arm64
#                                    # tarball made and checked
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
[ "${1:-}" != --full ] || full=1
jobs=$(nproc)
bash scripts/install-deps.sh aarch64

build=build-arm
# The toolchain file counts only when the build directory is made.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
cmake -S . -B "$build" "${toolchain[@]}" -DQOR_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null

# The death test re-runs its own program, which only a registered emulator
# (binfmt_misc) could start: it is left to the native builds.
skip='Hostile\.RequestBeyondTheHeap'
if [ "$full" = 1 ]; then
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -E "$skip"
  packages=$(bash scripts/packages.sh arm64 | tail -n 1)
  bash scripts/check-arm64.sh "$packages"
else
  cmake --build "$build" -j "$jobs" --target test_agreement test_standard test_paths test_hostile
  # The hostile cases that sweep bytes; the large ones test no kernel that
  # the others do not.
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    -R '^(Agreement|Standard|Paths)\.|^Hostile\.(EveryByteInEveryPosition|LongDigitRuns|KernelsAreNamedInTheBuildsList)$'
fi
