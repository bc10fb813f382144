// SPDX-License-Identifier: MIT
// The vector layer of any processor, in plain 64-bit words (SWAR): a block
// is eight words, its parts, each loaded little-endian so that byte i of
// the block is byte i % 8 of word i / 8 on every processor; a compare's
// result is the top bit of each byte. Every operation keeps within its
// byte: no carry or borrow crosses into the next, so each answer is exact
// for all 256 values.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct swar_vector {
    static constexpr const char *name() { return "portable"; }
    static constexpr bool lookup = false;
    static constexpr int parts = 8;
    static constexpr bool quotes_first = true; // the order of classify()'s compares (level here)
    static constexpr bool classify_by_class = false; // how classify() gathers the parts (faster here)

    static constexpr uint64_t TOPS = 0x8080808080808080ULL; // the top bit of each byte
    static constexpr uint64_t LOWS = 0x7F7F7F7F7F7F7F7FULL; // the other seven

    using bytes = uint64_t;
    using hits = uint64_t;

    QOR_KERNEL static uint64_t little_endian(const unsigned char *at) {
        uint64_t w;
        memcpy(&w, at, 8);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
        return w;
    }
    // A constant's byte in every byte of a word.
    QOR_KERNEL static uint64_t constant(const kernel_constant &k) { return little_endian(k.bytes); }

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

    QOR_KERNEL static bytes load(const unsigned char *part) { return little_endian(part); }
    QOR_KERNEL static hits eq(bytes v, const kernel_constant &k) { return zero_bytes(v ^ constant(k)); }
    QOR_KERNEL static hits at_most(bytes v, const kernel_constant &k) { return at_least_word(constant(k), v); }
    QOR_KERNEL static hits at_least(bytes v, const kernel_constant &k) { return at_least_word(v, constant(k)); }
    QOR_KERNEL static hits within(bytes v, const kernel_constant &low, const kernel_constant &span) {
        return at_least_word(constant(span), minus_word(v, constant(low)));
    }
    QOR_KERNEL static hits top(bytes v) { return v & TOPS; }
    QOR_KERNEL static bytes fold(bytes v, const kernel_constant &k) { return v | constant(k); }
    QOR_KERNEL static hits either(hits a, hits b) { return a | b; }
    QOR_KERNEL static hits differ(hits a, hits b) { return a ^ b; }
    // The top bits of a word's bytes, as its 8 bits of the mask: the
    // multiplication moves the bit of byte i to bit 56 + i, and no two of its
    // terms meet at or above bit 56.
    QOR_KERNEL static uint64_t mask(hits h) { return ((h >> 7) * 0x0102040810204080ULL) >> 56; }

    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        pad_by_copy(block, bytes, n);
    }
    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        return compress_runs(dst, block, keep);
    }
};
