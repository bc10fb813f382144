// SPDX-License-Identifier: MIT
// The vector layer of any processor, in plain 64-bit words (SWAR): a block
// is eight words, each loaded little-endian so that byte i of the block is
// byte i % 8 of word i / 8 on every processor, and a compare's result is the
// top bit of each byte. Every operation keeps within its byte: no carry or
// borrow crosses into the next, so each answer is exact for all 256 values.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct swar_vector {
    static constexpr const char *name() { return "portable"; }
    static constexpr bool lookup = false;

    static constexpr uint64_t TOPS = 0x8080808080808080ULL; // the top bit of each byte
    static constexpr uint64_t LOWS = 0x7F7F7F7F7F7F7F7FULL; // the other seven

    struct bytes {
        uint64_t word[8];
    };
    using hits = bytes;

    QOR_KERNEL static uint64_t little_endian(const unsigned char *at) {
        uint64_t w;
        memcpy(&w, at, 8);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
        return w;
    }
    // A constant's byte in every byte of a word.
    QOR_KERNEL static uint64_t constant(const kernel_constant &k) { return little_endian(k.bytes); }

    template <typename Op> QOR_KERNEL static bytes each(const bytes &v, Op op) {
        bytes r;
        for (int i = 0; i < 8; i++) r.word[i] = op(v.word[i]);
        return r;
    }
    template <typename Op> QOR_KERNEL static bytes pairs(const bytes &a, const bytes &b, Op op) {
        bytes r;
        for (int i = 0; i < 8; i++) r.word[i] = op(a.word[i], b.word[i]);
        return r;
    }

    // The top bit of each byte of `x` that is zero: the low seven bits plus
    // 0x7F reach the top bit unless all are clear, and never carry out.
    QOR_KERNEL static uint64_t zero_bytes(uint64_t x) { return ~(((x & LOWS) + LOWS) | x) & TOPS; }
    // The top bit of each byte where x >= y, unsigned: where the top bits
    // differ, x's; else whether x's low seven bits, with 0x80 added, stay at
    // or above 0x80 once y's are taken off (which borrows from no other byte).
    QOR_KERNEL static uint64_t at_least_word(uint64_t x, uint64_t y) {
        uint64_t low = (x | TOPS) - (y & LOWS);
        return ((x & ~y) | (~(x ^ y) & low)) & TOPS;
    }
    // x - y in each byte, with no borrow across bytes.
    QOR_KERNEL static uint64_t minus_word(uint64_t x, uint64_t y) {
        return ((x | TOPS) - (y & LOWS)) ^ ((x ^ ~y) & TOPS);
    }

    QOR_KERNEL static bytes load(const unsigned char *block) {
        bytes v;
        for (int i = 0; i < 8; i++) v.word[i] = little_endian(block + 8 * i);
        return v;
    }
    QOR_KERNEL static hits eq(const bytes &v, const kernel_constant &k) {
        uint64_t c = constant(k);
        return each(v, [&](uint64_t x) { return zero_bytes(x ^ c); });
    }
    QOR_KERNEL static hits at_most(const bytes &v, const kernel_constant &k) {
        uint64_t c = constant(k);
        return each(v, [&](uint64_t x) { return at_least_word(c, x); });
    }
    QOR_KERNEL static hits at_least(const bytes &v, const kernel_constant &k) {
        uint64_t c = constant(k);
        return each(v, [&](uint64_t x) { return at_least_word(x, c); });
    }
    QOR_KERNEL static hits within(const bytes &v, const kernel_constant &low, const kernel_constant &span) {
        uint64_t l = constant(low), s = constant(span);
        return each(v, [&](uint64_t x) { return at_least_word(s, minus_word(x, l)); });
    }
    QOR_KERNEL static hits top(const bytes &v) {
        return each(v, [](uint64_t x) { return x & TOPS; });
    }
    QOR_KERNEL static bytes fold(const bytes &v, const kernel_constant &k) {
        uint64_t c = constant(k);
        return each(v, [&](uint64_t x) { return x | c; });
    }
    QOR_KERNEL static hits either(const hits &a, const hits &b) {
        return pairs(a, b, [](uint64_t x, uint64_t y) { return x | y; });
    }
    QOR_KERNEL static hits differ(const hits &a, const hits &b) {
        return pairs(a, b, [](uint64_t x, uint64_t y) { return x ^ y; });
    }
    // The top bits of a word's bytes, as its 8 bits of the mask: the
    // multiplication moves the bit of byte i to bit 56 + i, and no two of its
    // terms meet at or above bit 56.
    QOR_KERNEL static uint64_t mask(const hits &h) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; i++) bits |= (((h.word[i] >> 7) * 0x0102040810204080ULL) >> 56) << (8 * i);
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
