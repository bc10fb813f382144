#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows zip as a user receives it (made by
# `bash scripts/packages.sh windows`); scripts/windows.sh runs it with its
# Wine prefix and server:
#
#   bash scripts/check-zip.sh build-packages-windows/packages/qor_json-VERSION-win64.zip
#
# The layout: one folder named with the version holding each file once, the
# Windows README, the CMake package and the Python package's files; each
# DLL's tables (scripts/check-dll.sh); for each DLL, NAME.def and the MSVC
# import library NAME.lib naming exactly its exports, by name. Then CMake
# projects find the unpacked zip's package and are built and run under Wine:
# the example C hosts (c_host over qor_json.dll, c_fields over qorj.dll) with
# the MinGW toolchain, and a host built in MSVC mode (clang-cl, lld-link;
# tests/windows/msvc) against qor_json.lib and qorj.lib, which also reads
# each DLL's version resource back. Last, qor-json.exe --version, and the
# command run with no DLL beside it.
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
same_lines "the zip's files" "$( (printf '%s\n' LICENSE README.md bin/qor-json.exe bin/qor_json.dll bin/qorj.dll \
  include/qor_json.h include/qorj.h include/qorj.hpp lib/libqor_json.dll.a lib/qor_json.def lib/qor_json.lib \
  lib/libqorj.dll.a lib/qorj.def lib/qorj.lib \
  lib/cmake/qor_json/qor_jsonConfig.cmake lib/cmake/qor_json/qor_jsonConfigVersion.cmake \
  lib/cmake/qor_json/qor_jsonTargets.cmake lib/cmake/qor_json/qor_jsonTargets-release.cmake
  sed 's|^|python/|' <<<"$python_files") | sort)" \
  "$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
same_file() { # what, file in the zip, file in the repository
  [ ! -f "$root/$2" ] || cmp -s "$root/$2" "$3" || fail "the zip's $1 is not $3"
}
same_file LICENSE LICENSE LICENSE
same_file README README.md packaging/windows/README.md
for header in qor_json.h qorj.h qorj.hpp; do same_file "$header" "include/$header" "include/$header"; done
for file in $python_files; do same_file "$file" "python/$file" "bindings/python/$file"; done

for name in qor_json qorj; do
  bash scripts/check-dll.sh "$root/bin/$name.dll" || failures=$((failures + 1))
  # The .def and the import library against the DLL's own export table.
  dll_exports=$(x86_64-w64-mingw32-objdump -p "$root/bin/$name.dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' | sort)
  def_exports=$(awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' "$root/lib/$name.def" | sort)
  same_lines "$name.def's names and the DLL's exports" "$dll_exports" "$def_exports"
  # Each import member of the .lib: the DLL it names, how it imports, its symbol.
  lib_imports=$("$readobj" "$root/lib/$name.lib" | awk '
    /^File: / { dll = $2 }
    /^Format: COFF-import-file/ { on = 1 }
    on && /^Name type: / { how = $3 }
    on && /^Symbol: __imp_/ { sub(/^__imp_/, "", $2); print dll, how, $2; on = 0 }' | sort -k3)
  same_lines "$name.lib's imports" "$(sed "s/^/$name.dll name /" <<<"$dll_exports")" "$lib_imports"
done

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

# c_fields, with MinGW, through find_package(qor_json), on JSON Lines with a
# CRLF line and a line that is not JSON.
if build_with_package "$work/c_fields" examples/c_fields "$PWD/cmake/mingw-w64.cmake"; then
  cp "$root/bin/qorj.dll" "$work/c_fields/"
  printf '{"id":1,"user":{"name":"Ada"}}\r\n oops\n{"id":3}' >"$work/records.jsonl"
  (cd "$work" && wine c_fields/c_fields.exe records.jsonl /id /user/name >fields.out 2>fields.err) || true
  same_lines "the MinGW c_fields' rows (CMake package)" "$(printf '1\tAda\n\t\n3\t')" \
    "$(tr -d '\r' <"$work/fields.out")"
  same_lines "the MinGW c_fields' message" "records.jsonl:2:2: expected a value" "$(tr -d '\r' <"$work/fields.err")"
fi

# The MSVC-mode host, with import libraries of its own for the two system
# DLLs it calls; its project copies the DLLs beside it.
for system_dll in kernel32 version; do
  "$dlltool" -m i386:x86-64 -d "tests/windows/msvc/$system_dll.def" -l "$work/$system_dll.lib"
done
if build_with_package "$work/msvc_host" tests/windows/msvc "$PWD/tests/windows/msvc/clang-cl.cmake" \
  "-DQOR_SYSTEM_LIBRARIES=$work/kernel32.lib;$work/version.lib"; then
  wine "$work/msvc_host/msvc_host.exe" || fail "the MSVC-mode host (above)"
fi

# Its first line names the release; the others, the reading and the kernel.
same_lines "qor-json.exe --version's first line" "qor-json $version" \
  "$(wine "$root/bin/qor-json.exe" --version | tr -d '\r' | head -n 1)"
# The command holds the engine: it runs with no DLL beside it.
x86_64-w64-mingw32-objdump -p "$root/bin/qor-json.exe" | grep -qi 'DLL Name: qor_json' &&
  fail "qor-json.exe imports qor_json.dll"
mkdir "$work/alone"
cp "$root/bin/qor-json.exe" "$work/alone/"
same_lines "qor-json.exe alone: get" "1" "$(echo '{"a":1}' | wine "$work/alone/qor-json.exe" get a | tr -d '\r')"

if [ "$failures" -gt 0 ]; then
  echo "check-zip: $zip: $failures problem(s)" >&2
  exit 1
fi
echo "check-zip: $(basename "$zip") holds what it should under $top/; each DLL's .def and .lib name its" \
  "exports; MinGW hosts of each DLL and an MSVC-mode host of both find its CMake package, build and run," \
  "and the MSVC-mode one reads version $version from each DLL"
