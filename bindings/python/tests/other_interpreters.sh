#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package beyond the interpreter of the CMake build: installed by
# the README's command (pip, into a virtual environment of Debian's own
# interpreter, with no package index), and built by CMake for the oldest and
# the newest CPython that pyenv has here; each then runs the suite through
# its extension, from a directory of its own. CPython 3.6 to 3.8, which the package does not support, must say
# so once on import and answer through the build's shared library. An
# interpreter that is not on this machine is skipped, with a line that says
# so.
#
# Usage: other_interpreters.sh [BUILD_DIR]   (default: build, the plain build,
# whose shared libraries the suite's ctypes checks load)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

suite() { # interpreter, directory holding the qor_json package
  (cd "$work" && PYTHONPATH="$2" QOR_JSON_BACKEND=extension QORJ_LIBRARY="$build/libqorj.so" \
    QOR_JSON_LIBRARY="$build/libqor_json.so" PYTHONDONTWRITEBYTECODE=1 "$1" -m unittest discover \
    -s "$root/bindings/python/tests")
}

echo "-- Debian's python3: the README's install, into a virtual environment, with no package index"
if /usr/bin/python3 -m pip --version >/dev/null 2>&1; then
  (cd "$root" && /usr/bin/python3 -m venv --system-site-packages "$work/venv" &&
    "$work/venv/bin/pip" install --quiet --disable-pip-version-check --no-index --no-build-isolation ./bindings/python)
  suite "$work/venv/bin/python" ""
else
  echo "skipped: /usr/bin/python3 has no pip (bash scripts/install-deps.sh python)"
fi

pyenv_versions=${PYENV_ROOT:-$HOME/.pyenv}/versions
mapfile -t older < <(ls "$pyenv_versions" 2>/dev/null | grep -E '^3\.[678]\.[0-9]+$' | sort -V || true)
for version in "${older[@]}"; do
  echo "-- CPython $version (pyenv): not supported, answers through ctypes with a warning"
  said=$(cd "$work" && PYTHONPATH="$build/bindings/python" QORJ_LIBRARY="$build/libqorj.so" \
    PYTHONDONTWRITEBYTECODE=1 "$pyenv_versions/$version/bin/python3" -c \
    'import qor_json, qor_json; print(qor_json.backend, qor_json.get("{\"a\":[1,2]}", ("a", 1)))' 2>&1)
  if [ "$(grep -c "qor_json supports CPython 3.9 and later: on ${version%.*}" <<<"$said")" != 1 ] ||
     [ "$(tail -n 1 <<<"$said")" != "ctypes 2" ]; then
    echo "CPython $version: wanted one warning and 'ctypes 2', got:"
    echo "$said"
    exit 1
  fi
done
mapfile -t versions < <(ls "$pyenv_versions" 2>/dev/null | grep -E '^3\.([0-9]{2,}|9)\.[0-9]+$' | sort -V || true)
if [ ${#versions[@]} -eq 0 ]; then
  echo "-- skipped: no CPython 3.9 or later under $pyenv_versions (pyenv is not installed here)"
  exit 0
fi
for version in $(printf '%s\n' "${versions[0]}" "${versions[-1]}" | uniq); do
  python=$pyenv_versions/$version/bin/python3
  echo "-- CPython $version (pyenv): the extension built by CMake"
  dir=$root/build-python$version
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF \
    -DPython3_EXECUTABLE="$python" >/dev/null
  cmake --build "$dir" -j 2 --target qor_json_python >/dev/null
  suite "$python" "$dir/bindings/python"
done
