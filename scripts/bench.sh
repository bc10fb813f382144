#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times qor_json against simdjson, RapidJSON and cJSON on the same bytes, then
# each operation of ours in a plain host process (bench/host.c), and prints
# one summary table; then measures the peak heap of one call.
# Installs what is missing (Google Benchmark and the three peers) first.
#
#   bash scripts/bench.sh                 # full run, a few minutes
#   QOR_BENCH_MIN_TIME=0.3 bash scripts/bench.sh   # steadier figures, slower
#   QOR_BENCH_PASSES=1 bash scripts/bench.sh       # one pass over every benchmark
#   QOR_CORPUS_DIR=/path bash scripts/bench.sh     # other directory of the benchmark documents
#
# Extra arguments go to the benchmark program, e.g.
#   bash scripts/bench.sh --benchmark_filter=twitter
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/corpus.sh

# The programs read the documents from where this script found them.
QOR_CORPUS_DIR=$(corpus_dir)
export QOR_CORPUS_DIR
require_corpus "$QOR_CORPUS_DIR"
bash scripts/install-deps.sh bench

min_time=${QOR_BENCH_MIN_TIME:-0.05}
passes=${QOR_BENCH_PASSES:-5}
build=build-bench

# Release, as a user builds it: no -march=native; simdjson picks its kernel
# at run time.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_BENCH=ON \
  -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 2 --target qor-bench qor-peak-memory qor-host qor-documents qor-kernels qor-paths

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
# Several whole passes rather than repetitions in a row: a stretch of load
# from other work then slows a benchmark in one pass only, and the summary
# keeps each side's fastest pass.
echo "== running $passes passes, a few minutes (progress: $build/bench-console-*.txt)"
results=()
for pass in $(seq "$passes"); do
  "$build/bench/qor-bench" --benchmark_min_time="$min_time" \
    --benchmark_out="$build/bench-results-$pass.json" --benchmark_out_format=json \
    --benchmark_format=console "$@" >"$build/bench-console-$pass.txt" 2>&1 ||
    { tail -20 "$build/bench-console-$pass.txt"; exit 1; }
  results+=("$build/bench-results-$pass.json")
done
# The host measurement: processes of their own per document and operation,
# each calling the library as a plain C program does.
documents=$build/documents
host_results=$build/host-results.txt
mkdir -p "$documents"
: >"$host_results"
for name in $("$build/bench/qor-documents" "$documents"); do
  { read -r last_key; read -r number_key; } <"$documents/$name.keys"
  for operation in validate get get_number stringify type; do
    key=""
    [ "$operation" = get ] && key=$last_key
    [ "$operation" = get_number ] && key=$number_key
    # The fastest of five processes, as the warm side keeps its fastest pass.
    ns=$(for run in 1 2 3 4 5; do
      "$build/bench/qor-host" "$build/libqor_json.so" "$documents/$name.json" "$operation" "$key"
    done | sort -g | head -n 1)
    echo "$name $operation $ns" >>"$host_results"
  done
done
python3 bench/summarize.py "${results[@]}" --host "$host_results"
echo
echo "Each block kernel forced in turn (fastest of 15 rounds):"
"$build/bench/qor-kernels"
echo
echo "Paths against gets that read as far (fastest of 40 rounds):"
"$build/bench/qor-paths"
echo
"$build/bench/qor-peak-memory"
