// SPDX-License-Identifier: MIT
// The vector layer of AVX2 (with BMI and PCLMUL, json/targets.h): a block is
// two 32-byte registers, a compare's result the top bit of each byte, read
// by movemask; nibbles are looked up by a byte shuffle, and the prefix XOR
// is a carry-less multiplication.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct avx2_vector {
    static constexpr const char *name() { return "avx2"; }
    static constexpr bool lookup = true;
    static constexpr int parts = 1;
    static constexpr bool quotes_first = true; // the order of classify()'s compares (faster here)

    struct bytes {
        __m256i lo, hi;
    };
    using hits = bytes;

    // A constant, from memory (json/kernel_constants.h).
    QOR_KERNEL static __m256i constant(const kernel_constant &k) {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(k.bytes));
    }
    QOR_KERNEL static bytes load(const unsigned char *block) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32))};
    }
    QOR_KERNEL static hits eq(const bytes &v, const kernel_constant &k) {
        __m256i c = constant(k);
        return {_mm256_cmpeq_epi8(v.lo, c), _mm256_cmpeq_epi8(v.hi, c)};
    }
    QOR_KERNEL static hits at_most(const bytes &v, const kernel_constant &k) {
        __m256i c = constant(k);
        return {_mm256_cmpeq_epi8(_mm256_min_epu8(v.lo, c), v.lo), _mm256_cmpeq_epi8(_mm256_min_epu8(v.hi, c), v.hi)};
    }
    QOR_KERNEL static hits at_least(const bytes &v, const kernel_constant &k) {
        __m256i c = constant(k);
        return {_mm256_cmpeq_epi8(_mm256_max_epu8(v.lo, c), v.lo), _mm256_cmpeq_epi8(_mm256_max_epu8(v.hi, c), v.hi)};
    }
    QOR_KERNEL static hits within(const bytes &v, const kernel_constant &low, const kernel_constant &span) {
        __m256i l = constant(low), s = constant(span);
        __m256i lo = _mm256_sub_epi8(v.lo, l), hi = _mm256_sub_epi8(v.hi, l);
        return {_mm256_cmpeq_epi8(_mm256_min_epu8(lo, s), lo), _mm256_cmpeq_epi8(_mm256_min_epu8(hi, s), hi)};
    }
    QOR_KERNEL static hits top(const bytes &v) { return v; }
    QOR_KERNEL static bytes fold(const bytes &v, const kernel_constant &k) {
        __m256i c = constant(k);
        return {_mm256_or_si256(v.lo, c), _mm256_or_si256(v.hi, c)};
    }
    QOR_KERNEL static hits either(const hits &a, const hits &b) {
        return {_mm256_or_si256(a.lo, b.lo), _mm256_or_si256(a.hi, b.hi)};
    }
    QOR_KERNEL static hits differ(const hits &a, const hits &b) {
        return {_mm256_xor_si256(a.lo, b.lo), _mm256_xor_si256(a.hi, b.hi)};
    }
    QOR_KERNEL static uint64_t mask(const hits &h) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(h.lo)) |
               (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(h.hi))) << 32);
    }

    QOR_KERNEL static bytes low_nibbles(const bytes &v) {
        __m256i c = constant(KERNEL_CONSTANTS.low_nibble);
        return {_mm256_and_si256(v.lo, c), _mm256_and_si256(v.hi, c)};
    }
    QOR_KERNEL static bytes high_nibbles(const bytes &v) {
        __m256i c = constant(KERNEL_CONSTANTS.low_nibble);
        return {_mm256_and_si256(_mm256_srli_epi16(v.lo, 4), c), _mm256_and_si256(_mm256_srli_epi16(v.hi, 4), c)};
    }
    QOR_KERNEL static bytes look_up(const kernel_constant &table, const bytes &nibbles) {
        __m256i t = constant(table);
        return {_mm256_shuffle_epi8(t, nibbles.lo), _mm256_shuffle_epi8(t, nibbles.hi)};
    }
    QOR_KERNEL static bytes both(const bytes &a, const bytes &b) {
        return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)};
    }
    // Adding 0x7F to a non-zero byte, saturated, sets its top bit.
    QOR_KERNEL static hits any_bits(const bytes &v, const kernel_constant &k) {
        __m256i c = constant(k), saturate = constant(KERNEL_CONSTANTS.saturate);
        return {_mm256_adds_epu8(_mm256_and_si256(v.lo, c), saturate),
                _mm256_adds_epu8(_mm256_and_si256(v.hi, c), saturate)};
    }
    template <int N> QOR_KERNEL static bytes earlier(const bytes &v, const bytes &before) {
        return {earlier_half<N>(v.lo, before.hi), earlier_half<N>(v.hi, v.lo)};
    }
    // The `n` bytes before each byte of `half`, whose half before is `earlier`.
    template <int N> QOR_KERNEL static __m256i earlier_half(__m256i half, __m256i earlier) {
        return _mm256_alignr_epi8(half, _mm256_permute2x128_si256(earlier, half, 0x21), 16 - N);
    }

    // Built in registers and stored as the two halves classify() loads: a
    // load that spans several smaller stores, as after a memcpy, waits for
    // them to reach the cache. The whole words come by a masked load, which
    // reads nothing where the mask is clear; the last 0 to 3 bytes one by one.
    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        const __m256i word_lo = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i word_hi = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
        __m256i space = constant(KERNEL_CONSTANTS.space);
        int words = static_cast<int>(n / 4);
        __m256i whole = _mm256_set1_epi32(words);
        __m256i whole_lo = _mm256_cmpgt_epi32(whole, word_lo), whole_hi = _mm256_cmpgt_epi32(whole, word_hi);
        uint32_t last = 0x20202020;
        memcpy(&last, bytes + 4 * words, static_cast<size_t>(n % 4));
        __m256i last_word = _mm256_set1_epi32(static_cast<int>(last));
        __m256i fill_lo = _mm256_blendv_epi8(space, last_word, _mm256_cmpeq_epi32(whole, word_lo));
        __m256i fill_hi = _mm256_blendv_epi8(space, last_word, _mm256_cmpeq_epi32(whole, word_hi));
        const int *at = reinterpret_cast<const int *>(bytes);
        __m256i lo = _mm256_blendv_epi8(fill_lo, _mm256_maskload_epi32(at, whole_lo), whole_lo);
        __m256i hi = _mm256_blendv_epi8(fill_hi, _mm256_maskload_epi32(at + 8, whole_hi), whole_hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + 32), hi);
    }

    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // Eight bytes at a time: a table gives the shuffle that packs the kept
    // bytes of each eight to its front. Writes up to 64 bytes at dst.
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        if (keep == ~uint64_t{0}) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 32),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32)));
            return dst + BLOCK;
        }
        for (int part = 0; part < 4; part++) {
            unsigned low = static_cast<unsigned>(keep >> (16 * part)) & 0xFF;
            unsigned high = static_cast<unsigned>(keep >> (16 * part + 8)) & 0xFF;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            __m128i order = _mm_set_epi64x(static_cast<int64_t>(PACK.of[high] + 0x0808080808080808ULL),
                                           static_cast<int64_t>(PACK.of[low]));
            __m128i packed = _mm_shuffle_epi8(v, order);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), packed);
            dst += __builtin_popcount(low);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_unpackhi_epi64(packed, packed));
            dst += __builtin_popcount(high);
        }
        return dst;
    }
};
