#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A/B timing of the engine in one process: the exports as a git revision
# builds them (default: HEAD) against the working tree, call for call,
# alternating rounds, the fastest round of each side kept. For changes to
# the engine's speed; not part of the tests.
#
#   bash bench/ab/ab.sh [REV] [rounds]      # e.g. bash bench/ab/ab.sh HEAD~1 30
#   QOR_JSON_KERNEL=avx2 bash bench/ab/ab.sh # one kernel (a revision older than the
#                                            # variable keeps its automatic choice)
#   QOR_AB_FILES="a.json b.json" bash bench/ab/ab.sh   # other documents
#   QOR_CORPUS_DIR=/path bash bench/ab/ab.sh # the benchmark documents (scripts/corpus.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh
rev=${1:-HEAD}
rounds=${2:-20}
corpus=$(corpus_dir)
out=build-ab
mkdir -p "$out"
[ -n "${QOR_AB_FILES:-}" ] || require_corpus "$corpus"

flags=(-std=c++20 -O3 -DNDEBUG -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden
       -DQOR_JSON_BUILDING)

# One relocatable object of a tree's engine, every hidden symbol made local
# and the exports renamed with `prefix`, so that two engines link side by side.
engine_object() { # tree, object, prefix
  local tree=$1 object=$2 prefix=$3 objects=()
  while read -r source; do
    case "$source" in ''|'#'*) continue ;; esac
    local o="$object.d/$(echo "$source" | tr / _).o"
    mkdir -p "$object.d"
    g++ "${flags[@]}" -I"$tree" -I"$tree/include" -c "$tree/$source" -o "$o" &
    objects+=("$o")
  done <"$tree/cmake/library_sources.txt"
  wait
  ld -r --force-group-allocation -o "$object" "${objects[@]}"
  objcopy --localize-hidden "$object"
  nm --defined-only -g "$object" | awk '$3 ~ /^qor_/ {print $3" '"$prefix"'"$3}' >"$object.names"
  objcopy --redefine-syms="$object.names" "$object"
}

base=$out/base
rm -rf "$base"
git worktree add -q --detach "$base" "$rev"
trap 'git worktree remove --force "$base"' EXIT
engine_object "$base" "$out/base.o" base_
engine_object "$PWD" "$out/work.o" work_
g++ "${flags[@]}" -Iinclude bench/ab/ab.cpp "$out/base.o" "$out/work.o" -o "$out/ab"
echo "== $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; base $(git rev-parse --short "$rev") against the working tree; ${QOR_JSON_KERNEL:-automatic} kernel"
"$out/ab" "$rounds" ${QOR_AB_FILES:-"$corpus/twitter.json" "$corpus/citm_catalog.json" "$corpus/canada.json"}
