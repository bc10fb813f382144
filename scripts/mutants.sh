#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How strong the test suite is. Each one-line mistake of scripts/mutants.txt
# is made in turn in a copy of the checkout under build-mutants/ (never in
# the checkout itself), which is rebuilt incrementally (Release) and tested
# with ctest until the first failing test; a mistake that no test notices
# survives. Prints the survivors, the kill rate, and the entries that no
# longer apply because their text is not in their file (as after a rewrite)
# or is there more than once. Not part of the test command: run it when
# the engine changes.
#   bash scripts/mutants.sh           every entry
#   bash scripts/mutants.sh WORD...   the entries whose line holds one of the words
#   bash scripts/mutants.sh --check   which entries apply, without building
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/corpus.sh

list=scripts/mutants.txt
work=build-mutants
tree=$work/tree
build=$work/build
logs=$work/logs
# Slow, and reaching nothing the list changes that the other tests miss:
# the packaged install, the Dask examples, and the Python package through
# ctypes (its compiled extension, the hosts' entry, stays in).
skipped='^(install|dask_example|dask_frame_example|python_ctypes)$'

check_only=0
words=()
case "${1:-}" in
  --check) check_only=1 ;;
  -*) echo "usage: bash scripts/mutants.sh [--check | WORD...]" >&2; exit 2 ;;
  *) words=("$@") ;;
esac

# Whether the entry is one the words ask for (all of them without words).
wanted() {
  [ "${#words[@]}" = 0 ] && return 0
  local word
  for word in "${words[@]}"; do [[ $1 == *"$word"* ]] && return 0; done
  return 1
}

# Number of times `needle` occurs in `text`.
occurrences() {
  local rest=$1 needle=$2 n=0
  while [[ $rest == *"$needle"* ]]; do
    rest=${rest#*"$needle"}
    n=$((n + 1))
  done
  echo "$n"
}

# Reads a whole file, trailing newlines included, into the variable named.
read_file() { # variable, file
  IFS= read -r -d '' "$1" <"$2" || true
}

# Makes the copy hold the checkout's files as they are now, committed or
# not. Only files whose bytes differ are written, so the build stays
# incremental; each is written anew, so its time is newer than any object
# built from a mistake in it.
sync_tree() {
  mkdir -p "$tree"
  local files=$work/files
  git ls-files --cached --others --exclude-standard | while IFS= read -r f; do
    [ -f "$f" ] && echo "$f"
  done | sort >"$files"
  while IFS= read -r f; do
    if ! cmp -s "$f" "$tree/$f"; then
      mkdir -p "$tree/$(dirname "$f")"
      cat "$f" >"$tree/$f"
    fi
  done <"$files"
  (cd "$tree" && find . -type f | sed 's|^\./||' | sort) | comm -13 "$files" - | while IFS= read -r f; do
    rm -f "$tree/$f"
  done
}

# Builds the copy, its output in the log named.
build_tree() {
  cmake --build "$build" -j 2 >"$1" 2>&1
}

# Tests the copy, its output in the log named: the first failing test's
# name, or nothing when every test passed.
first_failure() {
  if ctest --test-dir "$build" -j 2 --stop-on-failure --timeout 120 -E "$skipped" >"$1" 2>&1; then
    return 0
  fi
  local failed
  failed=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "$1" | head -n 1)
  echo "${failed:-ctest failed}"
}

entries=()
malformed=0
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  wanted "$line" || continue
  if [ "$(occurrences "$line" " @@ ")" != 3 ]; then
    echo "malformed entry: $line"
    malformed=$((malformed + 1))
    continue
  fi
  entries+=("$line")
done <"$list"

if [ "$check_only" = 0 ]; then
  sync_tree
  mkdir -p "$logs"
  # The tests read the benchmark documents where the checkout's would.
  cmake -S "$tree" -B "$build" -DQOR_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    -DQOR_CORPUS_DIR="$(corpus_dir)" >"$logs/configure.log" 2>&1
  echo "mutants: building and testing the copy as it is"
  if ! build_tree "$logs/build.log"; then
    echo "mutants: the copy does not build; see $logs/build.log"
    exit 1
  fi
  failed=$(first_failure "$logs/test.log")
  if [ -n "$failed" ]; then
    echo "mutants: $failed fails with no mistake made; see $logs/test.log"
    exit 1
  fi
fi

killed=0
survived=0
gone=0
unbuildable=0
survivors=()
started=$SECONDS
n=0
for line in "${entries[@]}"; do
  n=$((n + 1))
  file=${line%% @@ *}
  rest=${line#* @@ }
  before=${rest%% @@ *}
  rest=${rest#* @@ }
  after=${rest%% @@ *}
  breaks=${rest#* @@ }
  label="[$n/${#entries[@]}] $file: $breaks"
  found=0
  if [ -f "$file" ]; then
    read_file current "$file"
    found=$(occurrences "$current" "$before")
  fi
  if [ "$found" != 1 ]; then
    if [ "$found" = 0 ]; then echo "no longer applies (text not found): $label"
    else echo "no longer applies (text found $found times): $label"; fi
    gone=$((gone + 1))
    continue
  fi
  [ "$check_only" = 1 ] && { echo "applies: $label"; continue; }

  read_file original "$tree/$file"
  printf '%s' "${original%%"$before"*}$after${original#*"$before"}" >"$tree/$file"
  log="$logs/$n.log"
  if ! build_tree "$log"; then
    echo "does not build: $label"
    unbuildable=$((unbuildable + 1))
  else
    failed=$(first_failure "$log")
    if [ -n "$failed" ]; then
      echo "killed by $failed: $label"
      killed=$((killed + 1))
    else
      echo "SURVIVED: $label"
      survived=$((survived + 1))
      survivors+=("$file: $before  ->  $after  ($breaks)")
    fi
  fi
  printf '%s' "$original" >"$tree/$file"
done

if [ "$check_only" = 1 ]; then
  echo "mutants: $((${#entries[@]} - gone)) of ${#entries[@]} entries apply"
  [ "$gone" = 0 ] && [ "$malformed" = 0 ]
  exit
fi
build_tree "$logs/build.log" || true
echo
echo "survivors:"
for s in "${survivors[@]}"; do echo "  $s"; done
[ "$survived" = 0 ] && echo "  none"
tried=$((killed + survived))
rate=$([ "$tried" -gt 0 ] && echo "$((100 * killed / tried))%" || echo "n/a")
echo "mutants: $killed killed of $tried ($rate); $gone no longer apply, $unbuildable do not build," \
  "$malformed malformed; $((SECONDS - started)) s"
