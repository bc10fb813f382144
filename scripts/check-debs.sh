#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Linux packages as a user receives them (made by
# `bash scripts/packages.sh linux`):
#
#   bash scripts/check-debs.sh build-packages/packages
#
# Each .deb's name, section, dependencies and exact file list, and the
# tarball's contents; each library's SONAME and exported names. Then the
# .debs are installed with apt (as root, when no qor_json package is
# installed already; they are removed at the end) or else unpacked into a
# temporary root, and used as a user would: the example hosts (c_host over
# the twenty exports, c_fields over the C API) built through find_package and
# through pkg-config, c_host also against the static archive, and run; the
# installed qor-json asked for its version and checked to stand alone.
set -euo pipefail
dir=$(realpath "${1:?usage: check-debs.sh PACKAGE_DIRECTORY}")
cd "$(dirname "$0")/.."

version=$(sed -n 's/^#define QOR_JSON_VERSION_STRING "\(.*\)"$/\1/p' include/qor_json.h)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
runtime_deb=$dir/libqor-json1_${version}_$arch.deb
qorj_deb=$dir/libqorj1_${version}_$arch.deb
dev_deb=$dir/libqor-json-dev_${version}_$arch.deb
tools_deb=$dir/qor-json-tools_${version}_$arch.deb
tarball=$dir/qor_json-$version-Linux.tar.gz
work=$(mktemp -d)

failures=0
fail() {
  echo "check-debs: FAILED: $*" >&2
  failures=$((failures + 1))
}
same_lines() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    fail "$1 differ (- expected, + found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}
field() { dpkg-deb --field "$1" "$2"; } # deb, field
files_of() { dpkg-deb --contents "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort; }

for deb in "$runtime_deb" "$qorj_deb" "$dev_deb" "$tools_deb" "$tarball"; do
  [ -f "$deb" ] || { echo "check-debs: missing $deb (bash scripts/packages.sh linux makes it)" >&2; exit 1; }
done

# ---- What each package holds and asks for --------------------------------
lib=usr/lib/$multiarch
same_lines "libqor-json1's files" "$(printf '%s\n' "$lib/libqor_json.so.1" "$lib/libqor_json.so.$version" \
  usr/share/doc/libqor-json1/copyright | sort)" "$(files_of "$runtime_deb")"
same_lines "libqorj1's files" "$(printf '%s\n' "$lib/libqorj.so.1" "$lib/libqorj.so.$version" \
  usr/share/doc/libqorj1/copyright | sort)" "$(files_of "$qorj_deb")"
same_lines "libqor-json-dev's files" "$(printf '%s\n' usr/include/qor_json.h usr/include/qorj.h usr/include/qorj.hpp \
  "$lib/libqor_json.so" "$lib/libqorj.so" "$lib/libqor_json.a" "$lib/pkgconfig/qor_json.pc" \
  "$lib/pkgconfig/qorj.pc" "$lib/cmake/qor_json/qor_jsonConfig.cmake" \
  "$lib/cmake/qor_json/qor_jsonConfigVersion.cmake" "$lib/cmake/qor_json/qor_jsonTargets.cmake" \
  "$lib/cmake/qor_json/qor_jsonTargets-release.cmake" usr/share/doc/libqor-json-dev/copyright | sort)" \
  "$(files_of "$dev_deb")"
same_lines "qor-json-tools' files" "$(printf '%s\n' usr/bin/qor-json usr/share/doc/qor-json-tools/copyright)" \
  "$(files_of "$tools_deb")"

same_lines "sections" "libs libs libdevel utils" "$(echo $(field "$runtime_deb" Section) $(field "$qorj_deb" Section) \
  $(field "$dev_deb" Section) $(field "$tools_deb" Section))"
same_lines "libqor-json-dev's dependencies" "libqor-json1 (= $version), libqorj1 (= $version)" \
  "$(field "$dev_deb" Depends)"
# The command holds the engine: it stands without the library.
[[ "$(field "$tools_deb" Depends)" != *libqor-json* ]] ||
  fail "qor-json-tools depends on the library, which its command does not load: $(field "$tools_deb" Depends)"
same_lines "libqor-json1's shlibs" "libqor_json 1 libqor-json1 (>= $version)" \
  "$(dpkg-deb --ctrl-tarfile "$runtime_deb" | tar -xO ./shlibs)"
same_lines "libqorj1's shlibs" "libqorj 1 libqorj1 (>= $version)" \
  "$(dpkg-deb --ctrl-tarfile "$qorj_deb" | tar -xO ./shlibs)"
for deb in "$runtime_deb" "$qorj_deb"; do
  same_lines "$(field "$deb" Package)'s triggers" "activate-noawait ldconfig" \
    "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -v '^#')"
done
for deb in "$runtime_deb" "$qorj_deb" "$dev_deb" "$tools_deb"; do
  package=$(field "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright" |
    cmp -s - packaging/debian/copyright || fail "$package: the copyright file is not packaging/debian/copyright"
done
# Each library's SONAME and exported names.
for deb in "$runtime_deb" "$qorj_deb"; do dpkg-deb -x "$deb" "$work/libraries"; done
for library in libqor_json libqorj; do
  bash scripts/check-so.sh "$work/libraries/$lib/$library.so.$version" || fail "$library.so.$version (above)"
done

top=qor_json-$version-Linux
tar_files=$(tar -tzf "$tarball")
for file in bin/qor-json include/qor_json.h include/qorj.h include/qorj.hpp "lib/$multiarch/libqor_json.so.$version" \
            "lib/$multiarch/libqorj.so.$version" "lib/$multiarch/pkgconfig/qor_json.pc" \
            "lib/$multiarch/pkgconfig/qorj.pc" share/doc/qor_json/LICENSE share/doc/qor_json/README.md; do
  grep -qx "$top/$file" <<<"$tar_files" || fail "the tarball lacks $top/$file"
done

# ---- Installed, or unpacked, and used ------------------------------------
installed=0
if [ "$(id -u)" = 0 ] && ! dpkg-query -W libqor-json1 libqorj1 libqor-json-dev qor-json-tools >/dev/null 2>&1; then
  installed=1
  remove() {
    apt-get purge -y -qq -o DPkg::Lock::Timeout=600 libqor-json1 libqorj1 libqor-json-dev qor-json-tools >/dev/null
    rm -rf "$work"
  }
  trap remove EXIT
  echo "check-debs: installing the packages with apt (removed when done)"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    "$runtime_deb" "$qorj_deb" "$dev_deb" "$tools_deb" >/dev/null
  root=/
else
  trap 'rm -rf "$work"' EXIT
  echo "check-debs: unpacking the packages into a temporary root (not root, or qor_json packages installed already)"
  root=$work/root
  for deb in "$runtime_deb" "$qorj_deb" "$dev_deb" "$tools_deb"; do dpkg-deb -x "$deb" "$root"; done
  export CMAKE_PREFIX_PATH=$root/usr PKG_CONFIG_PATH=$root/$lib/pkgconfig LD_LIBRARY_PATH=$root/$lib
fi
library=$(realpath -m "$root/$lib/libqor_json.so.1")

host_args=('{"a": [1, 2], "b": true}' a)
host_output=$'kind: object\nmembers: 2\na: [1,2]'
check_host() { # what, program
  local out
  out=$("$2" "${host_args[@]}" 2>&1) || { fail "$1: exit $?: $out"; return; }
  same_lines "$1's output" "$host_output" "$out"
}
loaded_library() { # program, library name
  ldd "$1" | sed -n "s/^\s*${2:-libqor_json}\.so\.1 => \(\S*\).*/\1/p" | xargs -r realpath
}

# c_fields on JSON Lines with a line that is not JSON: one row per line,
# the bad one reported with its place, exit status 1.
printf '{"id":1,"user":{"name":"Ada\\tL"}}\r\n oops\n{"id":3}' >"$work/records.jsonl"
fields_output=$'1\tAda\\tL\n\t\n3\t'
fields_error="$work/records.jsonl:2:2: expected a value"
check_fields() { # what, program
  local out err status=0
  out=$("$2" "$work/records.jsonl" /id /user/name 2>"$work/fields-error") || status=$?
  err=$(cat "$work/fields-error")
  [ "$status" = 1 ] || fail "$1: exit $status, not 1: $err"
  same_lines "$1's output" "$fields_output" "$out"
  same_lines "$1's message" "$fields_error" "$err"
}
library_qorj=$(realpath -m "$root/$lib/libqorj.so.1")

cmake -S examples/c_host -B "$work/find-package" >/dev/null
found=$(sed -n 's/^qor_json_DIR:PATH=//p' "$work/find-package/CMakeCache.txt")
same_lines "the CMake package found" "$(realpath -m "$root/$lib/cmake/qor_json")" "$(realpath -m "$found")"
cmake --build "$work/find-package" >/dev/null
check_host "the find_package host" "$work/find-package/c_host"
same_lines "the find_package host's library" "$library" "$(loaded_library "$work/find-package/c_host")"
cmake -S examples/c_fields -B "$work/fields-find-package" >/dev/null
cmake --build "$work/fields-find-package" >/dev/null
check_fields "the find_package c_fields" "$work/fields-find-package/c_fields"
same_lines "the find_package c_fields' library" "$library_qorj" \
  "$(loaded_library "$work/fields-find-package/c_fields" libqorj)"

same_lines "the pkg-config file found" "$(realpath -m "$root/$lib/pkgconfig")" \
  "$(realpath -m "$(pkg-config --variable=pcfiledir qor_json)")"
# shellcheck disable=SC2046 # the flags are words
cc examples/c_host/host.c -o "$work/pkg-config-host" $(pkg-config --cflags --libs qor_json)
check_host "the pkg-config host" "$work/pkg-config-host"
same_lines "the pkg-config host's library" "$library" "$(loaded_library "$work/pkg-config-host")"
# shellcheck disable=SC2046 # the flags are words
cc -std=c99 examples/c_fields/fields.c -o "$work/pkg-config-fields" $(pkg-config --cflags --libs qorj)
check_fields "the pkg-config c_fields" "$work/pkg-config-fields"

# The archive links with the C compiler alone and shows the host only the
# twenty qor_* functions.
cc examples/c_host/host.c -o "$work/static-host" -I"$root/usr/include" "$root/$lib/libqor_json.a"
check_host "the host linked with libqor_json.a" "$work/static-host"
same_lines "libqor_json.a's global symbols" \
  "$(awk '/^EXPORTS/ { on = 1; next } on && $1 !~ /^;/ && NF { print $1 }' packaging/windows/qor_json.def | sort)" \
  "$(nm -g --defined-only "$root/$lib/libqor_json.a" | awk 'NF == 3 { print $3 }' | sort)"

# Its first line names the release; the others, the reading and the kernel.
same_lines "qor-json --version's first line" "qor-json $version" "$("$root/usr/bin/qor-json" --version | head -n 1)"
readelf -d "$root/usr/bin/qor-json" | grep -q 'NEEDED.*libqor_json' && fail "qor-json loads libqor_json"
readelf -d "$root/usr/bin/qor-json" | grep -qE 'R(UN)?PATH' && fail "qor-json carries a library search path"

if [ "$failures" -gt 0 ]; then
  echo "check-debs: $failures problem(s)" >&2
  exit 1
fi
echo "check-debs: libqor-json1, libqorj1, libqor-json-dev, qor-json-tools $version and the tarball hold what they" \
  "should; $([ $installed = 1 ] && echo installed || echo unpacked), the example hosts build through find_package" \
  "and pkg-config (c_host also through the static archive), and run"
