// SPDX-License-Identifier: MIT
// The vector layer of SSE2, which every x86-64 processor runs: a block is
// four 16-byte registers, a compare's result the top bit of each byte, read
// by movemask. SSE2 has no byte shuffle, so the classes come by compares.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct sse2_vector {
    static constexpr const char *name() { return "sse2"; }
    static constexpr bool lookup = false;

    struct bytes {
        __m128i part[4];
    };
    using hits = bytes;

    QOR_KERNEL static __m128i constant(const kernel_constant &k) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(k.bytes));
    }

    QOR_KERNEL static bytes load(const unsigned char *block) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * i));
        return r;
    }
    QOR_KERNEL static hits eq(const bytes &v, const kernel_constant &k) {
        __m128i c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_cmpeq_epi8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits at_most(const bytes &v, const kernel_constant &k) {
        __m128i c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_cmpeq_epi8(_mm_min_epu8(v.part[i], c), v.part[i]);
        return r;
    }
    QOR_KERNEL static hits at_least(const bytes &v, const kernel_constant &k) {
        __m128i c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_cmpeq_epi8(_mm_max_epu8(v.part[i], c), v.part[i]);
        return r;
    }
    QOR_KERNEL static hits within(const bytes &v, const kernel_constant &low, const kernel_constant &span) {
        __m128i l = constant(low), s = constant(span);
        bytes r;
        for (int i = 0; i < 4; i++) {
            __m128i off = _mm_sub_epi8(v.part[i], l);
            r.part[i] = _mm_cmpeq_epi8(_mm_min_epu8(off, s), off);
        }
        return r;
    }
    QOR_KERNEL static hits top(const bytes &v) { return v; }
    QOR_KERNEL static bytes fold(const bytes &v, const kernel_constant &k) {
        __m128i c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_or_si128(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits either(const hits &a, const hits &b) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_or_si128(a.part[i], b.part[i]);
        return r;
    }
    QOR_KERNEL static hits differ(const hits &a, const hits &b) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = _mm_xor_si128(a.part[i], b.part[i]);
        return r;
    }
    QOR_KERNEL static uint64_t mask(const hits &h) {
        uint64_t bits = 0;
        for (int i = 0; i < 4; i++) bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(h.part[i]))} << (16 * i);
        return bits;
    }

    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        pad_by_copy(block, bytes, n);
    }
    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        return compress_runs(dst, block, keep);
    }
};
