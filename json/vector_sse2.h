// SPDX-License-Identifier: MIT
// The vector layer of SSE2, which every x86-64 processor runs: a block is
// four 16-byte registers, its parts, since sixteen registers do not hold
// the compares of four at once; a compare's result is the top bit of each
// byte, read by movemask. SSE2 has no byte shuffle, so the classes come by
// compares.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct sse2_vector {
    static constexpr const char *name() { return "sse2"; }
    static constexpr bool lookup = false;
    static constexpr int parts = 4;
    static constexpr bool quotes_first = true; // the order of classify()'s compares (faster here)
    static constexpr bool classify_by_class = true; // how classify() gathers the parts (faster here)

    using bytes = __m128i;
    using hits = __m128i;

    QOR_KERNEL static __m128i constant(const kernel_constant &k) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(k.bytes));
    }

    QOR_KERNEL static bytes load(const unsigned char *part) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(part));
    }
    QOR_KERNEL static hits eq(bytes v, const kernel_constant &k) { return _mm_cmpeq_epi8(v, constant(k)); }
    QOR_KERNEL static hits at_most(bytes v, const kernel_constant &k) {
        return _mm_cmpeq_epi8(_mm_min_epu8(v, constant(k)), v);
    }
    QOR_KERNEL static hits at_least(bytes v, const kernel_constant &k) {
        return _mm_cmpeq_epi8(_mm_max_epu8(v, constant(k)), v);
    }
    QOR_KERNEL static hits within(bytes v, const kernel_constant &low, const kernel_constant &span) {
        __m128i off = _mm_sub_epi8(v, constant(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(off, constant(span)), off);
    }
    QOR_KERNEL static hits top(bytes v) { return v; }
    QOR_KERNEL static bytes fold(bytes v, const kernel_constant &k) { return _mm_or_si128(v, constant(k)); }
    QOR_KERNEL static hits either(hits a, hits b) { return _mm_or_si128(a, b); }
    QOR_KERNEL static hits differ(hits a, hits b) { return _mm_xor_si128(a, b); }
    // movemask leaves the bits above the sixteenth clear: through 32 bits,
    // the compiler widens for free rather than clearing them again.
    QOR_KERNEL static uint64_t mask(hits h) { return static_cast<uint32_t>(_mm_movemask_epi8(h)); }

    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        pad_by_copy(block, bytes, n);
    }
    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        return compress_runs(dst, block, keep);
    }
};
