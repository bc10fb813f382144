#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per byte of one call of each kernel on the benchmark
# documents, counted rather than timed, for processors not at hand: on
# x86-64 by callgrind (valgrind runs no AVX-512, so portable, sse2 and avx2),
# on arm64 under qemu-aarch64 (portable and neon) from its log of every
# block of code it translates and every run of one. One call's count is a
# run with one call less a run with none. Not part of the tests.
#
#   bash bench/instructions/run.sh [validate|stringify]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh
corpus=$(corpus_dir)
require_corpus "$corpus"
operation=${1:-validate}
bash scripts/install-deps.sh valgrind
bash scripts/install-deps.sh aarch64

out=build-instructions
mkdir -p "$out"
# Release builds of the library of their own, as the packages are built.
library=(-DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=OFF)
cmake -S . -B "$out/x86" "${library[@]}" >/dev/null
cmake --build "$out/x86" -j "$(nproc)" --target qor_json >/dev/null
toolchain=()
[ -f "$out/arm/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
cmake -S . -B "$out/arm" "${toolchain[@]}" "${library[@]}" >/dev/null
cmake --build "$out/arm" -j "$(nproc)" --target qor_json >/dev/null
gcc -O2 -Iinclude bench/instructions/count.c -L"$out/x86" -lqor_json -Wl,-rpath,"$PWD/$out/x86" -o "$out/count-x86"
aarch64-linux-gnu-gcc -O2 -Iinclude bench/instructions/count.c -L"$out/arm" -lqor_json -o "$out/count-arm"

x86_count() { # kernel, file, calls
  QOR_JSON_KERNEL=$1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$out/count-x86" "$2" "$operation" "$3" \
    2>&1 | sed -n 's/.*Collected : *//p'
}
# qemu logs each block of code as it translates it (its instructions, one
# a line) and each run of a block; the sum over runs of their blocks' sizes.
arm_count() { # kernel, file, calls
  local log=$out/qemu.log
  qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH="$PWD/$out/arm" -E QOR_JSON_KERNEL="$1" \
    -d in_asm,exec,nochain -D "$log" "$out/count-arm" "$2" "$operation" "$3" >/dev/null
  awk '
    function key(hex) { sub(/^0x/, "", hex); sub(/^0+/, "", hex); return hex }
    /^IN:/ { block = 1; pc = ""; n = 0; next }
    block && /^0x[0-9a-f]+:/ { if (pc == "") pc = key(substr($1, 1, length($1) - 1)); n++; next }
    block { if (pc != "") size[pc] = n; block = 0 }
    /^Trace/ { split($4, f, "/"); total += size[key(f[2])] }
    END { printf "%.0f\n", total }' "$log"
  rm -f "$log"
}

# canada.json's numbers are fractions, where the lenient reading hands over
# to its byte walk at once: canada-int is the same text with each fraction
# and exponent cut off, outside strings, as bench/ab makes it.
python3 - "$corpus/canada.json" "$out/canada-int.json" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
out = bytearray()
in_string = in_number = cutting = False
i = 0
while i < len(text):
    c = text[i:i + 1]
    if in_string:
        out += c
        if c == b"\\":
            i += 1
            out += text[i:i + 1]
        elif c == b'"':
            in_string = False
        i += 1
        continue
    number_byte = c.isdigit() or c in b"-+.eE"
    if not number_byte:
        in_number = cutting = False
    if in_number and c in b".eE":
        cutting = True
    if c.isdigit() or c == b"-":
        in_number = True
    if not cutting:
        out += c
    if c == b'"':
        in_string = True
    i += 1
open(sys.argv[2], "wb").write(out)
PY

echo "| document | bytes | kernel | instructions | per byte |"
echo "|---|---:|---|---:|---:|"
for file in "$corpus/twitter.json" "$corpus/citm_catalog.json" "$out/canada-int.json"; do
  doc=$(basename "$file" .json)
  bytes=$(stat -c %s "$file")
  for kernel in portable sse2 avx2; do
    n=$(( $(x86_count "$kernel" "$file" 1) - $(x86_count "$kernel" "$file" 0) ))
    echo "| $doc | $bytes | x86-64 $kernel | $n | $(awk -v n="$n" -v b="$bytes" 'BEGIN { printf "%.2f", n / b }') |"
  done
  for kernel in portable neon; do
    n=$(( $(arm_count "$kernel" "$file" 1) - $(arm_count "$kernel" "$file" 0) ))
    echo "| $doc | $bytes | arm64 $kernel | $n | $(awk -v n="$n" -v b="$bytes" 'BEGIN { printf "%.2f", n / b }') |"
  done
done
