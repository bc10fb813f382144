// SPDX-License-Identifier: MIT
// The vector layer of NEON (Advanced SIMD, in every ARMv8-A core): a block
// is four 16-byte registers, a compare's result a whole byte of ones, whose
// mask is gathered by weighting each byte with its bit and adding pairs;
// nibbles are looked up by TBL. The prefix XOR is a carry-less
// multiplication (PMULL) where the processor has it, read at run time,
// since some cores leave the crypto extension out; else shifts.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "a vector layer is included through its walks_*.cpp only"
#endif

struct neon_vector {
    static constexpr const char *name() { return "neon"; }
    static constexpr bool lookup = true;
    static constexpr int parts = 1;
    // The order of classify()'s compares: not measured (no arm64 machine at
    // hand), so the order it was first written in.
    static constexpr bool quotes_first = false;

    struct bytes {
        uint8x16_t part[4];
    };
    using hits = bytes;

    bool pmull = cpu_has_pmull(); // read once per walk

    // A constant, from memory (json/kernel_constants.h).
    QOR_KERNEL static uint8x16_t constant(const kernel_constant &k) { return vld1q_u8(k.bytes); }

    QOR_KERNEL static bytes load(const unsigned char *block) {
        return {{vld1q_u8(block), vld1q_u8(block + 16), vld1q_u8(block + 32), vld1q_u8(block + 48)}};
    }
    QOR_KERNEL static hits eq(const bytes &v, const kernel_constant &k) {
        uint8x16_t c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vceqq_u8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits at_most(const bytes &v, const kernel_constant &k) {
        uint8x16_t c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vcleq_u8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits at_least(const bytes &v, const kernel_constant &k) {
        uint8x16_t c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vcgeq_u8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits within(const bytes &v, const kernel_constant &low, const kernel_constant &span) {
        uint8x16_t l = constant(low), s = constant(span);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vcleq_u8(vsubq_u8(v.part[i], l), s);
        return r;
    }
    // The top bit, shifted in over the whole byte.
    QOR_KERNEL static hits top(const bytes &v) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v.part[i]), 7));
        return r;
    }
    QOR_KERNEL static bytes fold(const bytes &v, const kernel_constant &k) {
        uint8x16_t c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vorrq_u8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static hits either(const hits &a, const hits &b) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vorrq_u8(a.part[i], b.part[i]);
        return r;
    }
    QOR_KERNEL static hits differ(const hits &a, const hits &b) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = veorq_u8(a.part[i], b.part[i]);
        return r;
    }
    // Each byte keeps its bit of its 8, then three rounds of pairwise adds
    // sum each 8 bytes into one: the mask's bytes, in order.
    QOR_KERNEL static uint64_t mask(const hits &h) {
        uint8x16_t weights = constant(KERNEL_CONSTANTS.byte_bits);
        uint8x16_t a = vandq_u8(h.part[0], weights), b = vandq_u8(h.part[1], weights);
        uint8x16_t c = vandq_u8(h.part[2], weights), d = vandq_u8(h.part[3], weights);
        uint8x16_t sums = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d));
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(sums, sums)), 0);
    }

    QOR_KERNEL static bytes low_nibbles(const bytes &v) {
        uint8x16_t c = constant(KERNEL_CONSTANTS.low_nibble);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vandq_u8(v.part[i], c);
        return r;
    }
    QOR_KERNEL static bytes high_nibbles(const bytes &v) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vshrq_n_u8(v.part[i], 4);
        return r;
    }
    QOR_KERNEL static bytes look_up(const kernel_constant &table, const bytes &nibbles) {
        uint8x16_t t = constant(table);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vqtbl1q_u8(t, nibbles.part[i]);
        return r;
    }
    QOR_KERNEL static bytes both(const bytes &a, const bytes &b) {
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vandq_u8(a.part[i], b.part[i]);
        return r;
    }
    QOR_KERNEL static hits any_bits(const bytes &v, const kernel_constant &k) {
        uint8x16_t c = constant(k);
        bytes r;
        for (int i = 0; i < 4; i++) r.part[i] = vtstq_u8(v.part[i], c);
        return r;
    }
    // The N-th byte before each byte of `v`, whose block before is `before`.
    template <int N> QOR_KERNEL static bytes earlier(const bytes &v, const bytes &before) {
        return {{vextq_u8(before.part[3], v.part[0], 16 - N), vextq_u8(v.part[0], v.part[1], 16 - N),
                 vextq_u8(v.part[1], v.part[2], 16 - N), vextq_u8(v.part[2], v.part[3], 16 - N)}};
    }

    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        pad_by_copy(block, bytes, n);
    }

    QOR_KERNEL uint64_t prefix_xor(uint64_t x) const {
        if (!pmull) return prefix_xor_shifts(x);
        return vgetq_lane_u64(vreinterpretq_u64_p128(vmull_p64(x, ~uint64_t{0})), 0);
    }

    // Eight bytes at a time: a table gives the TBL indices that pack the kept
    // bytes of each eight to its front. Writes up to 64 bytes at dst.
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        if (keep == ~uint64_t{0}) {
            memcpy(dst, block, BLOCK);
            return dst + BLOCK;
        }
        for (int part = 0; part < 8; part++) {
            unsigned eight = static_cast<unsigned>(keep >> (8 * part)) & 0xFF;
            uint8x8_t v = vld1_u8(block + 8 * part);
            vst1_u8(dst, vtbl1_u8(v, vcreate_u8(PACK.of[eight])));
            dst += __builtin_popcount(eight);
        }
        return dst;
    }
};
