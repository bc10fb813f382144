#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python benchmark (not part of the tests): installs what is missing,
# builds the library in Release and the C timer over it, installs the
# package with pip into the build directory as a user would, and runs
# bench.py with Debian's python3, which sees Debian's ujson and rapidjson;
# then again with the newest CPython 3.11 that pyenv has, when it is here,
# which has orjson (its extension built by CMake: pip cannot build one
# there with no package index). Arguments go to bench.py (e.g. --only
# threads, --min-time 0.2). With "columns" first, it runs columns.py instead
# on the tweets file of bench/lines (QOR_LINES_MB megabytes, default 100,
# made when missing), and the other arguments go there (e.g. --repeat 3).
# QOR_CORPUS_DIR: the benchmark documents' directory (scripts/corpus.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/corpus.sh
corpus=$(corpus_dir)
require_corpus "$corpus"
bash scripts/install-deps.sh python-bench

build=$root/build-bench-python
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF \
  -DQOR_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j 2 --target qor_json qorj >/dev/null
cc -O2 -shared -fPIC -Iinclude bench/python/c_call.c -o "$build/libqor_c_call.so" \
  -L"$build" -lqor_json -lqorj -Wl,-rpath,"$build"
rm -rf "$build/site"
/usr/bin/python3 -m pip install --quiet --disable-pip-version-check --root-user-action=ignore \
  --no-index --no-build-isolation --target "$build/site" ./bindings/python
pyenv_python=$(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.11.*/bin/python3 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$pyenv_python" ]; then
  cmake -S . -B "$build/pyenv" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF \
    -DPython3_EXECUTABLE="$pyenv_python" >/dev/null
  cmake --build "$build/pyenv" -j 2 --target qor_json_python >/dev/null
fi
# Runs one of the benchmarks with Debian's python3 and with pyenv's, when it is here.
each_interpreter() { # script, arguments...
  PYTHONPATH="$build/site" QOR_JSON_BACKEND=extension /usr/bin/python3 "$@"
  if [ -n "$pyenv_python" ]; then
    echo
    PYTHONPATH="$build/pyenv/bindings/python" QOR_JSON_BACKEND=extension "$pyenv_python" "$@"
  else
    echo "(no CPython 3.11 under pyenv: the run with orjson is left out)"
  fi
}

if [ "${1:-}" = columns ]; then
  shift
  megabytes=${QOR_LINES_MB:-100}
  data=$build/tweets-${megabytes}MB.ndjson
  /usr/bin/python3 bench/lines/make_lines.py "$corpus/twitter.json" "$data" "$megabytes"
  cd "$build"
  each_interpreter "$root/bench/python/columns.py" "$data" "$@"
  exit
fi

cd "$build"
each_interpreter "$root/bench/python/bench.py" --c-call "$build/libqor_c_call.so" --corpus "$corpus" "$@"
