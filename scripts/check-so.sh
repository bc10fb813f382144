#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the export table of a Linux shared library of the project:
#
#   bash scripts/check-so.sh build/libqor_json.so     # the twenty exports
#   bash scripts/check-so.sh build/libqorj.so         # the C API
#
# The library libNAME.so must export exactly the functions of
# packaging/windows/NAME.def (the list the DLL of the same name exports),
# which must be exactly the functions include/NAME.h declares; its SONAME
# must be libNAME.so.MAJOR, and it must need the C library alone (and the
# dynamic loader, for thread-local data).
set -euo pipefail
library=${1:?usage: check-so.sh LIBNAME.so}
root=$(cd "$(dirname "$0")/.." && pwd)
name=$(basename "$library" | sed 's/^lib//; s/\.so.*$//')
def=$root/packaging/windows/$name.def
header=$root/include/$name.h
major=$(sed -n 's/^#define QOR_JSON_ABI_VERSION \([0-9]*\)$/\1/p' "$root/include/qor_json.h")

failures=0
fail() {
  echo "check-so: FAILED: $*" >&2
  failures=$((failures + 1))
}
same_lines() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1 differ (- expected, + found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

listed=$(awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$def" | sort)
# The names the header marks for export: QOR_API or QORJ_API, then the
# return type, then the name and its '('.
declared=$(grep -v '^#' "$header" | tr '\n' ' ' | grep -oE 'QORJ?_API [^;(]*[a-z_0-9]+\(' |
  sed -E 's/.*[^a-z_0-9]([a-z_0-9]+)\($/\1/' | sort)
same_lines "$name.def's names and the functions $name.h declares" "$declared" "$listed"
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[A-Z]$/ { print $3 }' | sort)
same_lines "$(basename "$library")'s exports and $name.def's names" "$listed" "$exported"

dynamic=$(readelf -d "$library")
same_lines "SONAME" "lib$name.so.$major" "$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | grep -vE '^(libc\.so\.|ld-linux)' || true)
[ -z "$needed" ] || fail "$(basename "$library") needs more than the C library: $(echo $needed)"

if [ "$failures" -gt 0 ]; then
  echo "check-so: $library: $failures problem(s)" >&2
  exit 1
fi
echo "check-so: $(basename "$library") exports the $(wc -l <<<"$listed") functions of $name.h and $name.def," \
  "has the SONAME lib$name.so.$major and needs the C library alone"
