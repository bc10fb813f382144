#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows zip as a user receives it (made by
# `bash scripts/packages.sh windows`); scripts/windows.sh runs it with its
# Wine prefix and server:
#
#   bash scripts/check-zip.sh build-packages-windows/packages/qor_json-VERSION-win64.zip
#
# The layout: one folder named with the version holding each file once, the
# Windows README, the CMake package and the Python package's files; the DLL's
# tables (scripts/check-dll.sh); qor_json.def and the MSVC import library
# qor_json.lib naming exactly the DLL's twenty exports, by name. Then two
# CMake projects find the unpacked zip's package and are built and run under
# Wine: the example C host with the MinGW toolchain, and a host built in MSVC
# mode (clang-cl, lld-link; tests/windows/msvc) against qor_json.lib, which
# also reads the DLL's version resource back. Last, qor-json.exe --version.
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

# Every entry lies in the one top folder, and none is listed twice.
top=qor_json-$version-win64
entries=$(cmake -E tar tf "$zip")
outside=$(grep -v "^$top/" <<<"$entries" || true)
[ -z "$outside" ] || fail "entries outside $top/: $(echo $outside)"
twice=$(sort <<<"$entries" | uniq -d)
[ -z "$twice" ] || fail "entries listed twice: $(echo $twice)"

(cd "$work" && cmake -E tar xf "$zip")
root=$work/$top
if [ ! -d "$root" ]; then
  echo "check-zip: FAILED: $zip has no folder $top/; nothing further is checked" >&2
  exit 1
fi
python_files=$(cd bindings/python && find qor_json -maxdepth 1 -type f \
  \( -name '*.py' -o -name '*.pyi' -o -name py.typed \) | sort)
same_lines "the zip's files" "$( (printf '%s\n' LICENSE README.md bin/qor-json.exe bin/qor_json.dll \
  include/qor_json.h lib/libqor_json.dll.a lib/qor_json.def lib/qor_json.lib \
  lib/cmake/qor_json/qor_jsonConfig.cmake lib/cmake/qor_json/qor_jsonConfigVersion.cmake \
  lib/cmake/qor_json/qor_jsonTargets.cmake lib/cmake/qor_json/qor_jsonTargets-release.cmake
  sed 's|^|python/|' <<<"$python_files") | sort)" \
  "$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
same_file() { # what, file in the zip, file in the repository
  [ ! -f "$root/$2" ] || cmp -s "$root/$2" "$3" || fail "the zip's $1 is not $3"
}
same_file LICENSE LICENSE LICENSE
same_file README README.md packaging/windows/README.md
same_file header include/qor_json.h include/qor_json.h
for file in $python_files; do same_file "$file" "python/$file" "bindings/python/$file"; done

bash scripts/check-dll.sh "$root/bin/qor_json.dll" || failures=$((failures + 1))

# The .def and the import library against the DLL's own export table.
dll_exports=$(x86_64-w64-mingw32-objdump -p "$root/bin/qor_json.dll" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' | sort)
def_exports=$(awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$root/lib/qor_json.def" | sort)
same_lines "qor_json.def's names and the DLL's exports" "$dll_exports" "$def_exports"
# Each import member of the .lib: the DLL it names, how it imports, its symbol.
lib_imports=$("$readobj" "$root/lib/qor_json.lib" | awk '
  /^File: / { dll = $2 }
  /^Format: COFF-import-file/ { on = 1 }
  on && /^Name type: / { how = $3 }
  on && /^Symbol: __imp_/ { sub(/^__imp_/, "", $2); print dll, how, $2; on = 0 }' | sort -k3)
same_lines "qor_json.lib's imports" "$(sed 's/^/qor_json.dll name /' <<<"$dll_exports")" "$lib_imports"

# Configures and builds a project (Release) that finds the unpacked zip's
# CMake package. The cross toolchains search their own root for packages, so
# the package's directory is named rather than the zip's folder as a prefix.
build_with_package() { # build directory, project directory, toolchain file, cmake options...
  local build=$1 project=$2 toolchain=$3
  shift 3
  if cmake -S "$project" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -Dqor_json_DIR="$root/lib/cmake/qor_json" "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1; then
    return 0
  fi
  fail "$project against the zip's CMake package (log below)"
  cat "$build.log" >&2
  return 1
}

# The example C host, with MinGW, through find_package(qor_json); the DLL
# goes beside it, as a user ships it.
if build_with_package "$work/c_host" examples/c_host "$PWD/cmake/mingw-w64.cmake"; then
  cp "$root/bin/qor_json.dll" "$work/c_host/"
  same_lines "the MinGW host's answer (CMake package)" "$(printf 'kind: object\nmembers: 2\na: [1,2]')" \
    "$(wine "$work/c_host/c_host.exe" '{"a": [1, 2], "b": true}' a | tr -d '\r')"
fi

# The MSVC-mode host, with import libraries of its own for the two system
# DLLs it calls; its project copies the DLL beside it.
for system_dll in kernel32 version; do
  "$dlltool" -m i386:x86-64 -d "tests/windows/msvc/$system_dll.def" -l "$work/$system_dll.lib"
done
if build_with_package "$work/msvc_host" tests/windows/msvc "$PWD/tests/windows/msvc/clang-cl.cmake" \
  "-DQOR_SYSTEM_LIBRARIES=$work/kernel32.lib;$work/version.lib"; then
  wine "$work/msvc_host/msvc_host.exe" || fail "the MSVC-mode host (above)"
fi

same_lines "qor-json.exe --version" "qor-json $version" "$(wine "$root/bin/qor-json.exe" --version | tr -d '\r')"

if [ "$failures" -gt 0 ]; then
  echo "check-zip: $zip: $failures problem(s)" >&2
  exit 1
fi
echo "check-zip: $(basename "$zip") holds what it should under $top/; qor_json.def and qor_json.lib" \
  "name the DLL's 20 exports; a MinGW and an MSVC-mode host find its CMake package, build and run," \
  "and the MSVC-mode one reads version $version from the DLL"
