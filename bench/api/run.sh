#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C API (qorj_find) against simdjson On Demand, RapidJSON, cJSON and the
# engine's read it runs (find_paths), answers compared first: five fields of every
# record of a JSON Lines file of tweets, and five JSON Pointers into
# twitter.json. Not part of the tests; run it when the machine is quiet.
# Installs the peers when missing; the tweets file is made from the
# corpus's twitter.json (bench/lines/make_lines.py).
#
#   bash bench/api/run.sh                       # 100 MB of tweets, 7 rounds
#   QOR_LINES_MB=1000 bash bench/api/run.sh     # a larger file
#   QOR_API_ROUNDS=15 bash bench/api/run.sh     # more rounds
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh

corpus=$(corpus_dir)
require_corpus "$corpus" twitter.json
bash scripts/install-deps.sh bench

build=build-bench
megabytes=${QOR_LINES_MB:-100}
tweets=$build/bench-lines/tweets-${megabytes}MB.ndjson

# Release, as a user builds it: no -march=native; simdjson picks its kernel
# at run time.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_BENCH=ON -DQOR_BUILD_TESTS=OFF \
  -DQOR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 2 --target qor-api-fields >/dev/null
python3 bench/lines/make_lines.py "$corpus/twitter.json" "$tweets" "$megabytes"

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(uptime | sed 's/.*load/load/')"
echo "== compiler: $(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt") $("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" -dumpfullversion)"
"$build/bench/qor-api-fields" "$tweets" "$corpus/twitter.json" "${QOR_API_ROUNDS:-7}"
