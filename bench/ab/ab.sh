#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A/B timing of the engine in one process: the exports as a git revision
# builds them (default: HEAD) against the working tree, call for call,
# alternating rounds, the fastest round of each side kept, and the median of
# the rounds' ratios. For changes to the engine's speed; not part of the tests.
#
#   bash bench/ab/ab.sh [REV] [rounds]      # e.g. bash bench/ab/ab.sh HEAD~1 30
#   QOR_JSON_KERNEL=avx2 bash bench/ab/ab.sh # one kernel (a revision older than the
#                                            # variable keeps its automatic choice)
#   QOR_AB_FILES="a.json b.json" bash bench/ab/ab.sh   # other documents, e.g. those
#                                            # qor-documents DIR writes (bench/)
#   QOR_AB_DOCUMENTS="twitter numbers-dense"  # some of the built-in documents
#   QOR_AB_OPERATIONS="standard-validate validate"  # some operations (default: all)
#   QOR_AB_CXX=clang++ bash bench/ab/ab.sh   # both engines built by another compiler
#   QOR_AB_WORK_FLAGS=-falign-loops=32       # the working tree's engine built with more
#                                            # flags: its code placed otherwise, to see
#                                            # how much of a cell is placement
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

compiler=${QOR_AB_CXX:-g++}
flags=(-std=c++20 -O3 -DNDEBUG -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden
       -DQOR_JSON_BUILDING -DQORJ_BUILDING)

# One relocatable object of a tree's engine and C API, every hidden symbol
# made local and the exports (qor_*, qorj_*) renamed with `prefix`, so that
# two engines link side by side. Two compiles at a time: the machine is shared.
engine_object() { # tree, object, prefix
  local tree=$1 object=$2 prefix=$3 objects=() running=0
  mkdir -p "$object.d"
  while read -r source; do
    case "$source" in ''|'#'*) continue ;; esac
    local o="$object.d/$(echo "$source" | tr / _).o"
    "$compiler" "${flags[@]}" ${extra_flags:-} -I"$tree" -I"$tree/include" -c "$tree/$source" -o "$o" &
    objects+=("$o")
    running=$((running + 1))
    if [ "$running" -ge 2 ]; then wait -n; running=$((running - 1)); fi
  done < <(cat "$tree/cmake/library_sources.txt" "$tree/cmake/api_sources.txt")
  wait
  ld -r --force-group-allocation -o "$object" "${objects[@]}"
  objcopy --localize-hidden "$object"
  nm --defined-only -g "$object" | awk '$3 ~ /^qorj?_/ {print $3" '"$prefix"'"$3}' >"$object.names"
  objcopy --redefine-syms="$object.names" "$object"
}

# A revision's engine is built once per compiler and kept: a series of runs
# against one base rebuilds only the working tree.
sha=$(git rev-parse "$rev^{commit}")
base_object=$out/base-$sha-$(basename "$compiler").o
if [ ! -f "$base_object" ]; then
  base=$out/base
  rm -rf "$base"
  git worktree prune
  git worktree add -q --detach "$base" "$sha"
  trap 'git worktree remove --force "$base"' EXIT
  engine_object "$base" "$base_object" base_
fi
extra_flags=${QOR_AB_WORK_FLAGS:-} engine_object "$PWD" "$out/work.o" work_
bash scripts/install-deps.sh bench # cJSON finds the documents' keys (bench/documents.cpp)
"$compiler" "${flags[@]}" -I. -Iinclude -DQOR_CORPUS_DIR="\"$corpus\"" bench/ab/ab.cpp bench/documents.cpp \
  "$base_object" "$out/work.o" -lcjson -o "$out/ab"
echo "== $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; base $(git rev-parse --short "$rev") against the working tree${QOR_AB_WORK_FLAGS:+ (built with $QOR_AB_WORK_FLAGS)}; ${QOR_JSON_KERNEL:-automatic} kernel; $("$compiler" --version | head -1)"
"$out/ab" "$rounds" ${QOR_AB_FILES:-}
