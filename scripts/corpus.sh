# SPDX-License-Identifier: MIT
# Sourced by the scripts that read the benchmark documents. The directory is
# $QOR_CORPUS_DIR when set, else shared/corpus beside the project when it is
# there, else corpus/ in the project, which scripts/fetch-corpus.sh fills;
# cmake/corpus.cmake makes the same choice for the tests and the C++
# benchmark. The documents are never part of the project.

corpus_files=(twitter.json citm_catalog.json canada.json)

corpus_dir() {
  local project
  project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ -n "${QOR_CORPUS_DIR:-}" ]; then
    echo "$QOR_CORPUS_DIR"
  elif [ -d "$project/../shared/corpus" ]; then
    (cd "$project/../shared/corpus" && pwd)
  else
    echo "$project/corpus"
  fi
}

# Fails with one message naming what is missing and how to get it.
require_corpus() { # directory, documents needed (default: all three)...
  local dir=$1 file missing=()
  shift
  [ $# -gt 0 ] || set -- "${corpus_files[@]}"
  for file in "$@"; do
    [ -f "$dir/$file" ] || missing+=("$file")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$0: the benchmark documents ${missing[*]} are missing from $dir:" \
    "get them with 'bash scripts/fetch-corpus.sh', or set QOR_CORPUS_DIR to a directory that holds them" >&2
  return 1
}
