#!/usr/bin/env bash
# Times qor_json against simdjson, RapidJSON and cJSON on the same bytes and
# prints one summary table; then measures the peak heap of one call.
# Installs what is missing (Google Benchmark and the three peers) first.
#
#   bash scripts/bench.sh                 # full run, a few minutes
#   QOR_BENCH_MIN_TIME=0.3 bash scripts/bench.sh   # steadier figures, slower
#   QOR_BENCH_REPETITIONS=1 bash scripts/bench.sh  # one run per benchmark, no medians
#   QOR_CORPUS_DIR=/path bash scripts/bench.sh     # other corpus directory
#
# Extra arguments go to the benchmark program, e.g.
#   bash scripts/bench.sh --benchmark_filter=twitter
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh bench

min_time=${QOR_BENCH_MIN_TIME:-0.05}
repetitions=${QOR_BENCH_REPETITIONS:-3}
build=build-bench
results=$build/bench-results.json

# Release, as a user builds it: no -march=native; simdjson picks its kernel
# at run time.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_BENCH=ON \
  -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 2 --target qor-bench qor-peak-memory

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "== running, a few minutes (progress: $build/bench-console.txt)"
"$build/bench/qor-bench" --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$results" --benchmark_out_format=json \
  --benchmark_format=console "$@" >"$build/bench-console.txt" 2>&1 ||
  { tail -20 "$build/bench-console.txt"; exit 1; }
python3 bench/summarize.py "$results"
echo
"$build/bench/qor-peak-memory"
