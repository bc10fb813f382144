#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qor-json --lines against jq: pulls one member out of every line of a JSON
# Lines file of tweets (made from the corpus at run time, in the build
# directory) and prints MB/s and peak RSS of both. Not part of the tests.
# Installs jq and GNU time when missing.
#
#   bash bench/lines/run.sh                      # 100 MB file, 3 runs each
#   QOR_LINES_MB=1000 bash bench/lines/run.sh    # a larger file
#   QOR_LINES_RUNS=5 bash bench/lines/run.sh     # more runs, steadier best
#   QOR_CORPUS_DIR=/path bash bench/lines/run.sh # other directory of the benchmark documents
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh

corpus=$(corpus_dir)
require_corpus "$corpus" twitter.json
bash scripts/install-deps.sh lines

build=build-release
megabytes=${QOR_LINES_MB:-100}
runs=${QOR_LINES_RUNS:-3}
data=$build/bench-lines/tweets-${megabytes}MB.ndjson

# Release, as the README's first command builds it.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qor-json >/dev/null
python3 bench/lines/make_lines.py "$corpus/twitter.json" "$data" "$megabytes"

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(jq --version)"
# id_str is the 4th of a tweet's 23 members; user is a nested object printed
# whole; lang is the last member, so the whole line is read to find it.
python3 bench/lines/measure.py "$data" "$build/tools/qor-json" "$runs" id_str user lang
