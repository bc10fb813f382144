#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Idempotent: a machine that has them all is left untouched.
set -euo pipefail

# With the argument "windows": also what the cross build and its tests under
# Wine need (scripts/windows.sh); with "bench": the benchmark's peers
# (scripts/bench.sh); with "fuzz": clang-14 and its runtime libraries with
# libFuzzer (scripts/fuzz.sh); with "valgrind": valgrind (scripts/valgrind.sh);
# with "python": what building the Python package with Debian's own
# interpreter takes (pip, setuptools, wheel, headers, venv); with "python-bench":
# that and the Python benchmark's peers (bench/python/run.sh).
packages=(cmake g++ make libgtest-dev python3 python3-pytest pkg-config)
case "${1:-}" in
  windows) packages+=(clang-14 g++-mingw-w64-x86-64-posix googletest wine wine64) ;;
  bench) packages+=(libbenchmark-dev libsimdjson-dev rapidjson-dev libcjson-dev) ;;
  fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  valgrind) packages+=(valgrind) ;;
  python) packages+=(python3-pip python3-setuptools python3-wheel python3-dev python3-venv) ;;
  python-bench) packages+=(python3-pip python3-setuptools python3-wheel python3-dev python3-venv
                           python3-ujson python3-rapidjson) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq -o DPkg::Lock::Timeout=600
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
