#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches the three benchmark documents that the benchmarks and a few tests
# read (twitter.json, citm_catalog.json, canada.json) from where they are
# published, the data directory of nativejson-benchmark:
#   https://github.com/miloyip/nativejson-benchmark/tree/master/data
# (QOR_CORPUS_URL names a mirror of the same files instead), into the
# corpus directory: $QOR_CORPUS_DIR, else shared/corpus beside the project
# when it is there, else corpus/ in the project, which git ignores.
# Documents already there are kept. Every missing one is fetched and read as
# JSON before any is put in place, so a failed run changes nothing.
#
#   bash scripts/fetch-corpus.sh
#   QOR_CORPUS_DIR=$HOME/json bash scripts/fetch-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/corpus.sh

page=https://github.com/miloyip/nativejson-benchmark/tree/master/data
base=${QOR_CORPUS_URL:-https://raw.githubusercontent.com/miloyip/nativejson-benchmark/master/data}
dir=$(corpus_dir)

missing=()
for file in "${corpus_files[@]}"; do
  [ -f "$dir/$file" ] || missing+=("$file")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "fetch-corpus: $dir holds ${corpus_files[*]} already"
  exit 0
fi
bash scripts/install-deps.sh corpus

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "${missing[@]}"; do
  url=$base/$file
  if ! error=$(curl --fail --silent --show-error --location --connect-timeout 20 --max-time 300 \
    --output "$work/$file" "$url" 2>&1); then
    echo "fetch-corpus: cannot reach $url: ${error#curl: }" >&2
    echo "fetch-corpus: copy ${missing[*]} from $page into $dir by hand" >&2
    exit 1
  fi
  # A page of another kind (an error page, a login) is not a document.
  if ! python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$work/$file" 2>/dev/null; then
    echo "fetch-corpus: $url is not a JSON document; copy ${missing[*]} from $page into $dir by hand" >&2
    exit 1
  fi
done
mkdir -p "$dir"
for file in "${missing[@]}"; do
  mv "$work/$file" "$dir/$file"
done
echo "fetch-corpus: $dir now holds ${corpus_files[*]}"
