#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the tables of a DLL of the project (qor_json.dll, qorj.dll) and the
# objects linked into it.
#
#   bash scripts/check-dll.sh build-windows/bin/qor_json.dll [OBJECT...]
#   bash scripts/check-dll.sh build-windows/bin/qorj.dll [OBJECT...]
#
# NAME.dll must export exactly the functions that packaging/windows/NAME.def
# lists (the twenty qor_* ones, or the qorj_* ones), by name, and import from
# KERNEL32.dll and the C runtime DLL (msvcrt.dll) only, nothing delayed.
# The engine objects, when given, must bring nothing that runs at load,
# unload, thread start or thread end (no DllMain, no initialiser or
# finaliser sections, no TLS callbacks), and their thread-local data must be
# static TLS, not emulated TLS (which allocates per thread and registers
# per-thread destructors).
set -euo pipefail

objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
nm=${NM:-x86_64-w64-mingw32-nm}
dll=${1:?usage: check-dll.sh DLL [OBJECT...]}
shift

# The DLL's functions, as the .def shipped beside it lists them.
def_exports() { # file
  awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$1" | sort
}
name=$(basename "$dll" .dll)
expected_exports=$(def_exports "$(dirname "$0")/../packaging/windows/$name.def")
expected_count=$(wc -l <<<"$expected_exports")
expected_imports="kernel32.dll
msvcrt.dll"

failures=0
fail() {
  echo "check-dll: FAILED: $*" >&2
  failures=$((failures + 1))
}

same_lines() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1 differ (- expected, + found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

tables=$("$objdump" -p "$dll")

# Export names, and every slot of the address table: a slot without a name
# (ordinal-only) or one forwarded to another DLL is an export too.
names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
             on && NF == 0 { on = 0 }
             on { print $NF }' <<<"$tables" | sort)
same_lines "exported names" "$expected_exports" "$names"
slots=$(grep -cE '^\s+\[ *[0-9]+\] \+base\[' <<<"$tables" || true)
[ "$slots" = "$expected_count" ] || fail "export address table has $slots slots, not $expected_count"
if grep -qE '^\s+\[ *[0-9]+\] \+base\[.*Forwarder' <<<"$tables"; then fail "a forwarded export"; fi

imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$tables" | tr '[:upper:]' '[:lower:]' | sort -u)
same_lines "imported DLLs" "$expected_imports" "$imports"
delay=$(awk '$1 == "Entry" && $2 == "d" { print $4 }' <<<"$tables")
[ "$delay" = 00000000 ] || fail "delay-load import directory present (size $delay)"

for object in "$@"; do
  sections=$("$objdump" -h "$object" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
  run_sections=$(grep -E '^(\.CRT\$X[CILPTD]|\.ctors|\.dtors|\.init_array|\.fini_array)' <<<"$sections" || true)
  [ -z "$run_sections" ] || fail "$(basename "$object") has sections that run code: $(echo $run_sections)"
  symbols=$("$nm" "$object")
  if grep -qE ' T (DllMain|DllEntryPoint|DllMainCRTStartup)$' <<<"$symbols"; then
    fail "$(basename "$object") defines a DLL entry routine"
  fi
  if grep -q '__emutls' <<<"$symbols"; then
    fail "$(basename "$object") uses emulated thread-local storage"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "check-dll: $dll: $failures problem(s)" >&2
  exit 1
fi
echo "check-dll: $dll exports the $expected_count functions of $name.def and imports only $(echo $imports);" \
  "$# objects run nothing at load, unload or thread events"
