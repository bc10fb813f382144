// SPDX-License-Identifier: MIT
// The vector layer of AVX-512 (F, BW, VL, VBMI2 with AVX2's set,
// json/targets.h): a block is one 64-byte register and a compare's result
// is already its 64-bit mask; the last block comes by one masked load and
// kept bytes are packed by one compress.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct avx512_vector {
    static constexpr const char *name() { return "avx512"; }
    static constexpr bool lookup = true;
    static constexpr int parts = 1;
    static constexpr bool quotes_first = false; // the order of classify()'s compares (faster here)

    using bytes = __m512i;
    using hits = uint64_t;

    // A constant, from memory (json/kernel_constants.h).
    QOR_KERNEL static __m512i constant(const kernel_constant &k) { return _mm512_load_si512(k.bytes); }

    QOR_KERNEL static bytes load(const unsigned char *block) { return _mm512_loadu_si512(block); }
    QOR_KERNEL static hits eq(bytes v, const kernel_constant &k) { return _mm512_cmpeq_epi8_mask(v, constant(k)); }
    QOR_KERNEL static hits at_most(bytes v, const kernel_constant &k) {
        return _mm512_cmple_epu8_mask(v, constant(k));
    }
    QOR_KERNEL static hits at_least(bytes v, const kernel_constant &k) {
        return _mm512_cmpge_epu8_mask(v, constant(k));
    }
    QOR_KERNEL static hits within(bytes v, const kernel_constant &low, const kernel_constant &span) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, constant(low)), constant(span));
    }
    QOR_KERNEL static hits top(bytes v) { return _mm512_movepi8_mask(v); }
    QOR_KERNEL static bytes fold(bytes v, const kernel_constant &k) { return _mm512_or_si512(v, constant(k)); }
    QOR_KERNEL static hits either(hits a, hits b) { return a | b; }
    QOR_KERNEL static hits differ(hits a, hits b) { return a ^ b; }
    QOR_KERNEL static uint64_t mask(hits h) { return h; }

    QOR_KERNEL static bytes low_nibbles(bytes v) { return _mm512_and_si512(v, constant(KERNEL_CONSTANTS.low_nibble)); }
    QOR_KERNEL static bytes high_nibbles(bytes v) {
        return _mm512_and_si512(_mm512_srli_epi16(v, 4), constant(KERNEL_CONSTANTS.low_nibble));
    }
    QOR_KERNEL static bytes look_up(const kernel_constant &table, bytes nibbles) {
        return _mm512_shuffle_epi8(constant(table), nibbles);
    }
    QOR_KERNEL static bytes both(bytes a, bytes b) { return _mm512_and_si512(a, b); }
    QOR_KERNEL static hits any_bits(bytes v, const kernel_constant &k) {
        return _mm512_test_epi8_mask(v, constant(k));
    }
    // The N-th byte before each byte of `v`, whose block before is `before`.
    template <int N> QOR_KERNEL static bytes earlier(bytes v, bytes before) {
        // The masked form: GCC takes the plain one's undefined lanes for uninitialized.
        return _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xFF, v, before, 6), 16 - N);
    }

    // One masked load, which reads nothing where the mask is clear, and one
    // store of the size classify() loads, so that the load is served from it.
    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        __m512i v = _mm512_mask_loadu_epi8(constant(KERNEL_CONSTANTS.space),
                                           _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)), bytes);
        _mm512_storeu_si512(block, v);
    }

    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // One instruction packs the kept bytes; writes 64 bytes at dst.
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        __m512i v = _mm512_loadu_si512(block);
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, v));
        return dst + __builtin_popcountll(keep);
    }
};
