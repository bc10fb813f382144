#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows zip as a user receives it (made by
# `bash scripts/packages.sh windows`); scripts/windows.sh runs it with its
# Wine prefix and server:
#
#   bash scripts/check-zip.sh build-packages-windows/packages/qor_json-VERSION-win64.zip
#
# The layout; the DLL's tables (scripts/check-dll.sh); qor_json.def and the
# MSVC import library qor_json.lib naming exactly the DLL's twenty exports,
# by name; a host built in MSVC mode (clang for x86_64-pc-windows-msvc,
# lld-link) against qor_json.lib, run under Wine, which also reads the DLL's
# version resource back; qor-json.exe --version, and the command run with no
# DLL beside it.
set -euo pipefail
zip=$(realpath "${1:?usage: check-zip.sh QOR_JSON_ZIP}")
cd "$(dirname "$0")/.."

version=$(sed -n 's/^#define QOR_JSON_VERSION_STRING "\(.*\)"$/\1/p' include/qor_json.h)
dlltool=llvm-dlltool-14
readobj=llvm-readobj-14
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "check-zip: FAILED: $*" >&2
  failures=$((failures + 1))
}
same_lines() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1 differ (- expected, + found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

[ "$(basename "$zip")" = "qor_json-$version-win64.zip" ] || fail "$zip is not named qor_json-$version-win64.zip"
tree=$work/zip
mkdir "$tree"
(cd "$tree" && cmake -E tar xf "$zip")
same_lines "the zip's files" "$(printf '%s\n' LICENSE README.md bin/qor-json.exe bin/qor_json.dll \
  include/qor_json.h lib/libqor_json.dll.a lib/qor_json.def lib/qor_json.lib | sort)" \
  "$(cd "$tree" && find . -type f | sed 's|^\./||' | sort)"
cmp -s "$tree/LICENSE" LICENSE || fail "the zip's LICENSE is not the repository's"
cmp -s "$tree/include/qor_json.h" include/qor_json.h || fail "the zip's header is not the repository's"

bash scripts/check-dll.sh "$tree/bin/qor_json.dll" || failures=$((failures + 1))

# The .def and the import library against the DLL's own export table.
dll_exports=$(x86_64-w64-mingw32-objdump -p "$tree/bin/qor_json.dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' | sort)
def_exports=$(awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$tree/lib/qor_json.def" | sort)
same_lines "qor_json.def's names and the DLL's exports" "$dll_exports" "$def_exports"
# Each import member of the .lib: the DLL it names, how it imports, its symbol.
lib_imports=$("$readobj" "$tree/lib/qor_json.lib" | awk '
  /^File: / { dll = $2 }
  /^Format: COFF-import-file/ { on = 1 }
  on && /^Name type: / { how = $3 }
  on && /^Symbol: __imp_/ { sub(/^__imp_/, "", $2); print dll, how, $2; on = 0 }' | sort -k3)
same_lines "qor_json.lib's imports" "$(sed 's/^/qor_json.dll name /' <<<"$dll_exports")" "$lib_imports"

# The MSVC-mode host, with import libraries of its own for the two system
# DLLs it calls.
for system_dll in kernel32 version; do
  "$dlltool" -m i386:x86-64 -d "tests/windows/msvc/$system_dll.def" -l "$work/$system_dll.lib"
done
clang-14 --target=x86_64-pc-windows-msvc -ffreestanding -O1 -Wall -Wextra -Werror \
  -I"$tree/include" -c tests/windows/msvc/msvc_host.c -o "$work/msvc_host.obj"
lld-link-14 /nologo /machine:x64 /subsystem:console /entry:host_start /nodefaultlib \
  /out:"$tree/bin/msvc_host.exe" "$work/msvc_host.obj" "$tree/lib/qor_json.lib" \
  "$work/kernel32.lib" "$work/version.lib"
wine "$tree/bin/msvc_host.exe" || fail "the MSVC-mode host (above)"

same_lines "qor-json.exe --version" "qor-json $version" "$(wine "$tree/bin/qor-json.exe" --version)"
# The command holds the engine: it runs with no DLL beside it.
x86_64-w64-mingw32-objdump -p "$tree/bin/qor-json.exe" | grep -qi 'DLL Name: qor_json' &&
  fail "qor-json.exe imports qor_json.dll"
mkdir "$work/alone"
cp "$tree/bin/qor-json.exe" "$work/alone/"
same_lines "qor-json.exe alone: get" "1" "$(echo '{"a":1}' | wine "$work/alone/qor-json.exe" get a)"

if [ "$failures" -gt 0 ]; then
  echo "check-zip: $zip: $failures problem(s)" >&2
  exit 1
fi
echo "check-zip: $(basename "$zip") holds what it should; qor_json.def and qor_json.lib name the DLL's" \
  "20 exports; the MSVC-mode host runs and reads version $version from the DLL"
