#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test program of a plain build under valgrind's memcheck: no
# invalid read or write, no use of uninitialised bytes, no leak. Slow (the
# million-level and 100 MB inputs take minutes there); not part of the test
# command.
#   bash scripts/valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh valgrind
dir=build-valgrind
cmake -S . -B "$dir" >/dev/null
cmake --build "$dir" -j 2

failed=0
passed=0
for program in "$dir"/tests/test_*; do
  [ -x "$program" ] || continue
  # test_peak_memory counts the heap by taking the place of malloc, as
  # memcheck itself does; the two cannot share a process.
  [ "$(basename "$program")" = test_peak_memory ] && continue
  echo "== memcheck: $(basename "$program")"
  if valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      "$program" --gtest_brief=1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "memcheck: $passed passed, $failed failed"
[ "$failed" = 0 ]
