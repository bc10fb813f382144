#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang-14 (AddressSanitizer and UBSan
# included) and runs each JSON operation's target from a fixed random start.
#   bash scripts/fuzz.sh          short run: 10 s per operation (the test command's)
#   bash scripts/fuzz.sh --long   long run: 10 min per operation, keeping the corpus it grows
# A property that fails, or a sanitizer report, stops the run with the
# failing input saved under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
keep_corpus=0
if [ "${1:-}" = "--long" ]; then
  seconds=600
  keep_corpus=1
fi

bash scripts/install-deps.sh fuzz
dir=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DQOR_BUILD_FUZZ=ON -DQOR_BUILD_TESTS=OFF \
  -DQOR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j 2

start="$dir/corpus-start"
rm -rf "$start"
python3 fuzz/make_corpus.py "$start"
mkdir -p "$dir/artifacts"

operations=(validate stringify type count array_len object_len
            has_key get_number get_bool get get_string array_get paths standard api)
# One target per core at a time: each runs its own seconds from the same start.
fuzz_one() { # operation
  local operation=$1 corpus="$dir/corpus/$1" log="$dir/fuzz-$1.log"
  [ "$keep_corpus" = 1 ] || rm -rf "$corpus"
  mkdir -p "$corpus"
  "$dir/fuzz/fuzz_$operation" -seed=1 -max_total_time="$seconds" -max_len=4096 \
    -dict=fuzz/json.dict -print_final_stats=1 -artifact_prefix="$dir/artifacts/$operation-" \
    "$corpus" "$start" >"$log" 2>&1
}

jobs=$(nproc)
total=0
for ((first = 0; first < ${#operations[@]}; first += jobs)); do
  batch=("${operations[@]:first:jobs}")
  pids=()
  for operation in "${batch[@]}"; do
    fuzz_one "$operation" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    operation=${batch[$i]}
    log="$dir/fuzz-$operation.log"
    if ! wait "${pids[$i]}"; then
      wait
      tail -n 40 "$log"
      echo "fuzz: $operation failed; see $log"
      exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    total=$((total + runs))
    echo "fuzz: $operation: $runs executions in ${seconds}s"
  done
done
echo "fuzz: $total executions over ${#operations[@]} operations, no failure"
