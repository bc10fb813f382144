#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, when missing.
# Idempotent: a machine that has them all is left untouched. As a user other
# than root it asks through sudo.
set -euo pipefail

# With the argument "windows": also what the cross build, its packaging and
# its tests under Wine need (scripts/windows.sh, scripts/packages.sh windows);
# "packages": what the Linux packages need (scripts/packages.sh linux);
# "lint": lintian, for scripts/packages.sh lint; "bench": the benchmark's
# peers (scripts/bench.sh); "fuzz": clang-14 and its runtime libraries with
# libFuzzer (scripts/fuzz.sh); "valgrind": valgrind (scripts/valgrind.sh);
# "lines": jq and GNU time, for bench/lines/run.sh; "corpus": curl, for
# scripts/fetch-corpus.sh; "python": what building the Python package with
# Debian's own interpreter takes (pip, setuptools, wheel, headers, venv), and
# pandas, for read_lines and its tests; "python-bench": that and the Python
# benchmark's peers (bench/python/run.sh); "dask": that and Dask with its
# distributed scheduler and its DataFrame, for the examples in
# examples/python and their tests; "aarch64": the arm64 cross compiler, its C
# library and qemu-user, for scripts/aarch64.sh.
packages=(cmake g++ make libgtest-dev python3 python3-pytest pkg-config)
case "${1:-}" in
  # llvm-14: llvm-dlltool (the MSVC import library), llvm-nm and llvm-readobj;
  # lld-14: lld-link, and clang-tools-14: clang-cl, for the MSVC-mode host.
  windows) packages+=(clang-14 clang-tools-14 g++-mingw-w64-x86-64-posix googletest wine wine64 llvm-14 lld-14) ;;
  # CPack's DEB generator finds shared objects with `file` and their
  # dependencies with dpkg-shlibdeps (dpkg-dev).
  packages) packages+=(file dpkg-dev) ;;
  lint) packages+=(file dpkg-dev lintian) ;;
  bench) packages+=(libbenchmark-dev libsimdjson-dev rapidjson-dev libcjson-dev) ;;
  fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  aarch64) packages+=(g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user googletest file dpkg-dev) ;;
  valgrind) packages+=(valgrind) ;;
  lines) packages+=(jq time) ;;
  corpus) packages+=(curl) ;;
  python) packages+=(python3-pip python3-setuptools python3-wheel python3-dev python3-venv python3-pandas) ;;
  python-bench) packages+=(python3-pip python3-setuptools python3-wheel python3-dev python3-venv python3-pandas
                           python3-ujson python3-rapidjson) ;;
  dask) packages+=(python3-pip python3-setuptools python3-wheel python3-dev python3-venv python3-pandas
                   python3-dask python3-distributed) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

as_root=()
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: not root and no sudo; as root, install: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
