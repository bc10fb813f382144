#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the arm64 tarball as a user receives it (made by
# `bash scripts/packages.sh arm64`), under qemu:
#
#   bash scripts/check-arm64.sh build-packages-arm64/packages
#
# What it must hold; then, unpacked into a folder, the example host built
# against it with the arm64 cross compiler, once with the shared library
# and once with the static archive, and run; the command asked for its
# version and a query, and checked to stand alone; each binary checked to be
# arm64 code.
set -euo pipefail
dir=$(realpath "${1:?usage: check-arm64.sh PACKAGE_DIRECTORY}")
cd "$(dirname "$0")/.."

version=$(sed -n 's/^#define QOR_JSON_VERSION_STRING "\(.*\)"$/\1/p' include/qor_json.h)
tarball=$dir/qor_json-$version-Linux-aarch64.tar.gz
[ -f "$tarball" ] || { echo "check-arm64: missing $tarball (bash scripts/packages.sh arm64 makes it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulate=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

failures=0
fail() {
  echo "check-arm64: FAILED: $*" >&2
  failures=$((failures + 1))
}
same_lines() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1 differ (- expected, + found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

top=qor_json-$version-Linux-aarch64
lib=lib
tar_files=$(tar -tzf "$tarball")
for file in bin/qor-json include/qor_json.h "$lib/libqor_json.so.$version" "$lib/libqor_json.a" \
            "$lib/pkgconfig/qor_json.pc" "$lib/cmake/qor_json/qor_jsonConfig.cmake" share/doc/qor_json/LICENSE; do
  grep -qx "$top/$file" <<<"$tar_files" || fail "the tarball lacks $top/$file"
done

tar -xzf "$tarball" -C "$work"
root=$work/$top
for binary in "$root/bin/qor-json" "$root/lib/libqor_json.so.$version"; do
  file -L "$binary" | grep -q 'ARM aarch64' || fail "$binary is not arm64 code"
done

host_args=('{"a": [1, 2], "b": true}' a)
host_output=$'kind: object\nmembers: 2\na: [1,2]'
check_host() { # what, program
  local out
  out=$("${emulate[@]}" -E LD_LIBRARY_PATH="$root/lib" "$2" "${host_args[@]}" 2>&1) ||
    { fail "$1: exit $?: $out"; return; }
  same_lines "$1's output" "$host_output" "$out"
}
aarch64-linux-gnu-gcc examples/c_host/host.c -o "$work/shared-host" -I"$root/include" \
  -L"$root/lib" -lqor_json
check_host "the host linked with libqor_json.so" "$work/shared-host"
aarch64-linux-gnu-gcc examples/c_host/host.c -o "$work/static-host" -I"$root/include" \
  "$root/lib/libqor_json.a"
check_host "the host linked with libqor_json.a" "$work/static-host"

# Its first line names the release; the others, the reading and the kernel.
same_lines "qor-json --version's first line" "qor-json $version" "$("${emulate[@]}" "$root/bin/qor-json" --version | head -n 1)"
same_lines "qor-json's compact form" '{"a":[1,2]}' "$(echo '{ "a" : [1, 2] }' | "${emulate[@]}" "$root/bin/qor-json" stringify)"
aarch64-linux-gnu-readelf -d "$root/bin/qor-json" | grep -q 'NEEDED.*libqor_json' && fail "qor-json loads libqor_json"

if [ "$failures" -gt 0 ]; then
  echo "check-arm64: $failures problem(s)" >&2
  exit 1
fi
echo "check-arm64: the arm64 tarball of $version holds what it should; the example host, built against its" \
  "shared library and its archive, and its qor-json run under qemu"
