#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qor-json --lines, in the standard reading (the default), against jq,
# answers compared line by line, with MB/s (best and slowest run) and peak
# RSS of both. Not part of the tests. Installs jq and GNU time when missing.
# Four tables:
#   - get and get-string on a generated structured log (fractions, \u
#     escapes; made by make_log.py, needs nothing else);
#   - validate on that log and on a copy with 1% of its lines broken in
#     random ways (make_broken.py), each fault's line written to a file: what
#     reporting the faults costs;
#   - get of three members of tweets, and fields with five pointers against
#     jq's @tsv, on a JSON Lines file of tweets made from the corpus's
#     twitter.json (make_lines.py).
# The data files are made at run time in the build directory.
#
#   bash bench/lines/run.sh                      # 100 MB of tweets, 100 MB of log, 3 runs each
#   QOR_LINES_MB=1000 bash bench/lines/run.sh    # a larger tweets file
#   QOR_LOG_MB=300 bash bench/lines/run.sh       # a larger log
#   QOR_LINES_RUNS=5 bash bench/lines/run.sh     # more runs, steadier best
#   QOR_CORPUS_DIR=/path bash bench/lines/run.sh # other directory of the benchmark documents
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh

corpus=$(corpus_dir)
bash scripts/install-deps.sh lines

build=build-release
megabytes=${QOR_LINES_MB:-100}
log_megabytes=${QOR_LOG_MB:-100}
runs=${QOR_LINES_RUNS:-3}
tweets=$build/bench-lines/tweets-${megabytes}MB.ndjson
log=$build/bench-lines/log-${log_megabytes}MB.ndjson
broken_log=$build/bench-lines/log-${log_megabytes}MB-broken.ndjson
qor_json=$build/tools/qor-json

# Release, as the README's first command builds it.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target qor-json >/dev/null

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(jq --version)"
echo "== $("$qor_json" --version | tail -n 1); load:$(uptime | sed 's/.*load average//')"

echo "== the standard reading on a structured log"
python3 bench/lines/make_log.py "$log" "$log_megabytes"
# user_id follows a fraction in half of the records; name holds \u escapes.
python3 bench/lines/measure.py get "$log" "$qor_json" "$runs" user_id get-string:name

echo "== validate, every line JSON and 1% of the lines broken"
python3 bench/lines/make_broken.py "$log" "$broken_log" 1
python3 bench/lines/measure.py validate "$log" "$qor_json" "$runs" "$broken_log"

# The log needs nothing; the tweets come from the corpus's twitter.json.
require_corpus "$corpus" twitter.json
python3 bench/lines/make_lines.py "$corpus/twitter.json" "$tweets" "$megabytes"

echo "== one member of each tweet"
# id_str is the 4th of a tweet's 23 members; user is a nested object printed
# whole; lang is the last member, so the whole line is read to find it.
python3 bench/lines/measure.py get "$tweets" "$qor_json" "$runs" id_str user lang

echo "== five fields of each tweet"
# Two nested members, one member of an array's first element (a miss where a
# tweet has no hashtag, which jq's @tsv also writes empty).
python3 bench/lines/measure.py fields "$tweets" "$qor_json" "$runs" \
  /id_str /user/screen_name /user/followers_count /entities/hashtags/0/text /lang
echo "== load at the end:$(uptime | sed 's/.*load average//')"
