// SPDX-License-Identifier: MIT
// Classification of 64-byte blocks, one kernel per instruction set. A kernel
// turns a block into one bit per byte for each class the walk tests, finds
// string interiors from the quote bits, and copies the bytes of a mask
// packed together. Each kernel's walk is compiled in a walks_*.cpp of its
// own for the kernel's instruction set, with the kernel inlined into it.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "the walk's headers are included through json/kernel_walks.h, in a walks_*.cpp only"
#endif

#include <stdint.h>
#include <string.h>

#include "json/kernel_constants.h"
#include "json/targets.h"

// A kernel's functions are always inlined into the walk, which its
// walks_*.cpp compiles for the kernel's instruction set; the wide kernels'
// functions carry their set too.
#define QOR_KERNEL __attribute__((always_inline))

#if defined(__x86_64__)
#define QOR_X86_KERNELS 1
#include <immintrin.h>
#define QOR_AVX2 __attribute__((always_inline, target(QOR_AVX2_SET)))
#define QOR_AVX512 __attribute__((always_inline, target(QOR_AVX512_SET)))
#endif

constexpr int64_t BLOCK = 64;

// One bit per byte of the block, bit i for byte i.
struct block_masks {
    uint64_t ws; // space, TAB, LF, CR
    uint64_t quote;
    uint64_t backslash;
    uint64_t structural; // [ ] { } , :
    uint64_t high;       // 0x80 and above: the bytes of multi-byte UTF-8 characters
};

// What numbers and literals are made of; only blocks that hold them need it.
struct scalar_masks {
    uint64_t digit; // 0 to 9
    uint64_t minus;
    uint64_t lit4; // t and n: literals of four bytes
    uint64_t lit5; // f: five bytes
};

// The letters of escapes, for blocks that hold escapes.
struct escape_masks {
    uint64_t standard; // " \ / b f n r t u: the letters standard JSON allows
    uint64_t alike;    // " \ / n r t: those both readings decode alike
    uint64_t hex;      // 0-9 a-f A-F
    uint64_t u;
};

// The bytes of numbers beyond digits and '-', for blocks that hold numbers.
struct number_masks {
    uint64_t plus;
    uint64_t dot;
    uint64_t exponent; // e and E
    uint64_t zero;
};

// Classes of the bytes of UTF-8 characters, for blocks that hold any.
struct utf8_masks {
    uint64_t continuation; // 80-BF
    uint64_t lead2;        // C2-DF
    uint64_t lead3;        // E0-EF
    uint64_t lead4;        // F0-F4
    uint64_t invalid;      // C0, C1, F5-FF: never in UTF-8
    uint64_t e0, ed, f0, f4; // leads whose next byte has a narrower range
    uint64_t below_90;     // 80-8F
    uint64_t below_a0;     // 80-9F
};

// What the writer needs beyond the walk, each only for the blocks that hold
// what it concerns: control(), the bytes a string's output cannot copy as
// they stand (NUL, TAB, LF, CR); plain_escape(), the letters after a
// backslash that keep the pair as it stands (" \ n r t); zero(), the digit
// of non-canonical numbers.

// Bit i set when an odd number of bits at or below i are set.
inline uint64_t prefix_xor_shifts(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

inline constexpr bool is_escape_letter(unsigned char c) {
    return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't' ||
           c == 'u';
}

inline constexpr bool is_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// UTF-8 checked bit-parallel on a block's byte classes, for the kernels with
// no table look-up of bytes: what a lead byte asks of the bytes after it,
// and what a few leads ask of the one right after. The state carries what
// the block before asks of this one.
struct utf8_carry {
    uint64_t continuation = 0; // bytes of a character begun before, at the start of the block
    // The first byte continues a character whose lead narrows its range:
    // E0 (A0-BF), ED (80-9F), F0 (90-BF), F4 (80-8F).
    uint64_t after_e0 = 0, after_ed = 0, after_f0 = 0, after_f4 = 0;
    bool open() const { return continuation != 0; }
};

// Where a block breaks UTF-8: a lead byte not followed by its continuation
// bytes, a continuation byte no lead claims, a byte never in UTF-8, an
// overlong form, a surrogate, or a code point past U+10FFFF.
inline uint64_t utf8_mask_faults(const utf8_masks &u, utf8_carry *c) {
    uint64_t lead = u.lead2 | u.lead3 | u.lead4, three_or_four = u.lead3 | u.lead4;
    uint64_t needed = (lead << 1) | (three_or_four << 2) | (u.lead4 << 3) | c->continuation;
    uint64_t after_e0 = (u.e0 << 1) | c->after_e0, after_ed = (u.ed << 1) | c->after_ed;
    uint64_t after_f0 = (u.f0 << 1) | c->after_f0, after_f4 = (u.f4 << 1) | c->after_f4;
    uint64_t faults = (needed ^ u.continuation) | u.invalid | (after_e0 & u.below_a0) | (after_ed & ~u.below_a0) |
                      (after_f0 & u.below_90) | (after_f4 & ~u.below_90);
    c->continuation = (lead >> 63) | (three_or_four >> 62) | (u.lead4 >> 61);
    c->after_e0 = u.e0 >> 63;
    c->after_ed = u.ed >> 63;
    c->after_f0 = u.f0 >> 63;
    c->after_f4 = u.f4 >> 63;
    return faults;
}

// Classifies the byte with a table: the kernel of processors with no
// vector unit the others know, and the reference for the tests.
struct portable_blocks {
    static constexpr const char *name() { return "portable"; }

    // The last `n` bytes of a text (n < 64) as a block, padded with spaces,
    // which change no string and start no token; read from no byte past them.
    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        memset(block, ' ', BLOCK);
        if (n > 0) memcpy(block, bytes, static_cast<size_t>(n));
    }

    QOR_KERNEL static block_masks classify(const unsigned char *block) {
        block_masks m{};
        for (int i = 0; i < BLOCK; i++) {
            uint64_t bit = uint64_t{1} << i;
            switch (block[i]) {
            case ' ': case '\t': case '\n': case '\r': m.ws |= bit; break;
            case '"': m.quote |= bit; break;
            case '\\': m.backslash |= bit; break;
            case '[': case '{': case ']': case '}': case ',': case ':': m.structural |= bit; break;
            default: if (block[i] >= 0x80) m.high |= bit; break;
            }
        }
        return m;
    }

    QOR_KERNEL static scalar_masks scalars(const unsigned char *block) {
        scalar_masks m{};
        for (int i = 0; i < BLOCK; i++) {
            uint64_t bit = uint64_t{1} << i;
            unsigned char c = block[i];
            if (c >= '0' && c <= '9') m.digit |= bit;
            if (c == '-') m.minus |= bit;
            if (c == 't' || c == 'n') m.lit4 |= bit;
            if (c == 'f') m.lit5 |= bit;
        }
        return m;
    }

    // Bits of the bytes of the block for which `is` holds.
    template <typename Test> static uint64_t bits_where(const unsigned char *block, Test is) {
        uint64_t bits = 0;
        for (int i = 0; i < BLOCK; i++) bits |= static_cast<uint64_t>(is(block[i])) << i;
        return bits;
    }

    QOR_KERNEL static uint64_t control(const unsigned char *block) {
        return bits_where(block, [](unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r'; });
    }

    QOR_KERNEL static uint64_t plain_escape(const unsigned char *block) {
        return bits_where(block,
                          [](unsigned char c) { return c == '"' || c == '\\' || c == 'n' || c == 'r' || c == 't'; });
    }

    QOR_KERNEL static uint64_t zero(const unsigned char *block) {
        return bits_where(block, [](unsigned char c) { return c == '0'; });
    }

    QOR_KERNEL static uint64_t below_space(const unsigned char *block) {
        return bits_where(block, [](unsigned char c) { return c < 0x20; });
    }

    QOR_KERNEL static escape_masks escapes(const unsigned char *block) {
        return {
            bits_where(block, [](unsigned char c) { return is_escape_letter(c); }),
            bits_where(block, [](unsigned char c) { return is_escape_letter(c) && c != 'b' && c != 'f' && c != 'u'; }),
            bits_where(block, [](unsigned char c) { return is_hex(c); }),
            bits_where(block, [](unsigned char c) { return c == 'u'; })};
    }

    QOR_KERNEL static number_masks numbers(const unsigned char *block) {
        return {bits_where(block, [](unsigned char c) { return c == '+'; }),
                bits_where(block, [](unsigned char c) { return c == '.'; }),
                bits_where(block, [](unsigned char c) { return c == 'e' || c == 'E'; }),
                bits_where(block, [](unsigned char c) { return c == '0'; })};
    }

    QOR_KERNEL static utf8_masks utf8(const unsigned char *block) {
        return {bits_where(block, [](unsigned char c) { return c >= 0x80 && c <= 0xBF; }),
                bits_where(block, [](unsigned char c) { return c >= 0xC2 && c <= 0xDF; }),
                bits_where(block, [](unsigned char c) { return c >= 0xE0 && c <= 0xEF; }),
                bits_where(block, [](unsigned char c) { return c >= 0xF0 && c <= 0xF4; }),
                bits_where(block, [](unsigned char c) { return c == 0xC0 || c == 0xC1 || c >= 0xF5; }),
                bits_where(block, [](unsigned char c) { return c == 0xE0; }),
                bits_where(block, [](unsigned char c) { return c == 0xED; }),
                bits_where(block, [](unsigned char c) { return c == 0xF0; }),
                bits_where(block, [](unsigned char c) { return c == 0xF4; }),
                bits_where(block, [](unsigned char c) { return c >= 0x80 && c <= 0x8F; }),
                bits_where(block, [](unsigned char c) { return c >= 0x80 && c <= 0x9F; })};
    }

    using utf8_state = utf8_carry;
    QOR_KERNEL static uint64_t utf8_faults(const unsigned char *block, utf8_state *state) {
        return utf8_mask_faults(utf8(block), state);
    }
    QOR_KERNEL static void utf8_ascii(utf8_state *state) { *state = utf8_state{}; }

    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }

    // Copies the bytes of `keep` to `dst`, packed; gives the end. Writes up
    // to 64 bytes at dst.
    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        if (keep == ~uint64_t{0}) {
            memcpy(dst, block, BLOCK);
            return dst + BLOCK;
        }
        while (keep != 0) {
            int start = __builtin_ctzll(keep);
            uint64_t rest = ~(keep >> start);
            int run = rest == 0 ? BLOCK - start : __builtin_ctzll(rest);
            memcpy(dst, block + start, static_cast<size_t>(run));
            dst += run;
            keep &= run + start >= BLOCK ? 0 : ~uint64_t{0} << (run + start);
        }
        return dst;
    }
};

#if defined(QOR_X86_KERNELS)

// Byte positions of the set bits of every 8-bit mask, for packing bytes
// with one shuffle per eight.
struct pack_table {
    uint64_t of[256];
    constexpr pack_table() : of() {
        for (int mask = 0; mask < 256; mask++) {
            uint64_t entry = 0;
            int at = 0;
            for (int bit = 0; bit < 8; bit++) {
                if ((mask >> bit) & 1) entry |= static_cast<uint64_t>(bit) << (8 * at++);
            }
            of[mask] = entry;
        }
    }
};

inline constexpr pack_table PACK;

struct sse2_blocks {
    static constexpr const char *name() { return "sse2"; }

    QOR_KERNEL static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        portable_blocks::pad(block, bytes, n);
    }

    QOR_KERNEL static uint64_t mask16(__m128i hits) { return static_cast<uint16_t>(_mm_movemask_epi8(hits)); }

    QOR_KERNEL static block_masks classify(const unsigned char *block) {
        block_masks m{};
        for (int part = 0; part < 4; part++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
            // '[' and ']' are '{' and '}' with bit 5 clear.
            __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
            int shift = 16 * part;
            m.ws |= mask16(_mm_or_si128(_mm_or_si128(eq(' '), eq('\t')), _mm_or_si128(eq('\n'), eq('\r')))) << shift;
            m.quote |= mask16(eq('"')) << shift;
            m.backslash |= mask16(eq('\\')) << shift;
            __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                            _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
            m.structural |= mask16(_mm_or_si128(brackets, _mm_or_si128(eq(','), eq(':')))) << shift;
            m.high |= mask16(v) << shift;
        }
        return m;
    }

    QOR_KERNEL static scalar_masks scalars(const unsigned char *block) {
        scalar_masks m{};
        for (int part = 0; part < 4; part++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
            int shift = 16 * part;
            __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
            m.digit |= mask16(digit) << shift;
            m.minus |= mask16(eq('-')) << shift;
            m.lit4 |= mask16(_mm_or_si128(eq('t'), eq('n'))) << shift;
            m.lit5 |= mask16(eq('f')) << shift;
        }
        return m;
    }

    // Bits of the bytes equal to any of `bytes`.
    QOR_KERNEL static uint64_t any_of(const unsigned char *block, const char *bytes, int n) {
        uint64_t bits = 0;
        for (int part = 0; part < 4; part++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            __m128i hits = _mm_setzero_si128();
            for (int i = 0; i < n; i++) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(bytes[i])));
            bits |= mask16(hits) << (16 * part);
        }
        return bits;
    }

    QOR_KERNEL static uint64_t control(const unsigned char *block) { return any_of(block, "\0\t\n\r", 4); }
    QOR_KERNEL static uint64_t plain_escape(const unsigned char *block) { return any_of(block, "\"\\nrt", 5); }
    QOR_KERNEL static uint64_t zero(const unsigned char *block) { return any_of(block, "0", 1); }

    // Bits of the bytes from `low` to `high`: the bytes that stay at or below
    // high - low once low is taken off, unsigned.
    template <unsigned char Low, unsigned char High> QOR_KERNEL static uint64_t range(const unsigned char *block) {
        uint64_t bits = 0;
        for (int part = 0; part < 4; part++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
            __m128i off = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(Low)));
            __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8(static_cast<char>(High - Low))), off);
            bits |= mask16(hits) << (16 * part);
        }
        return bits;
    }

    QOR_KERNEL static uint64_t below_space(const unsigned char *block) { return range<0, 0x1F>(block); }

    QOR_KERNEL static escape_masks escapes(const unsigned char *block) {
        uint64_t alike = any_of(block, "\"\\/nrt", 6);
        return {alike | any_of(block, "bfu", 3), alike,
                range<'0', '9'>(block) | range<'a', 'f'>(block) | range<'A', 'F'>(block), any_of(block, "u", 1)};
    }

    QOR_KERNEL static number_masks numbers(const unsigned char *block) {
        return {any_of(block, "+", 1), any_of(block, ".", 1), any_of(block, "eE", 2), any_of(block, "0", 1)};
    }

    QOR_KERNEL static utf8_masks utf8(const unsigned char *block) {
        return {range<0x80, 0xBF>(block), range<0xC2, 0xDF>(block), range<0xE0, 0xEF>(block),
                range<0xF0, 0xF4>(block), range<0xC0, 0xC1>(block) | range<0xF5, 0xFF>(block),
                any_of(block, "\xE0", 1), any_of(block, "\xED", 1), any_of(block, "\xF0", 1),
                any_of(block, "\xF4", 1), range<0x80, 0x8F>(block), range<0x80, 0x9F>(block)};
    }

    using utf8_state = utf8_carry;
    QOR_KERNEL static uint64_t utf8_faults(const unsigned char *block, utf8_state *state) {
        return utf8_mask_faults(utf8(block), state);
    }
    QOR_KERNEL static void utf8_ascii(utf8_state *state) { *state = utf8_state{}; }

    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }

    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        return portable_blocks::compress(dst, block, keep);
    }
};

struct avx2_blocks {
    static constexpr const char *name() { return "avx2"; }

    // A constant, from memory (json/kernel_constants.h).
    QOR_AVX2 static __m256i c256(const kernel_constant &k) {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(k.bytes));
    }

    // A block as its two halves.
    struct halves {
        __m256i lo, hi;
    };
    QOR_AVX2 static halves load(const unsigned char *block) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32))};
    }

    QOR_AVX2 static uint64_t mask32(__m256i lo, __m256i hi) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
               (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32);
    }

    QOR_AVX2 static uint64_t equal(halves v, __m256i c) {
        return mask32(_mm256_cmpeq_epi8(v.lo, c), _mm256_cmpeq_epi8(v.hi, c));
    }

    // Bits of the bytes at most `top` once `low` is taken off, unsigned.
    QOR_AVX2 static uint64_t within(halves v, __m256i low, __m256i top) {
        __m256i lo = _mm256_sub_epi8(v.lo, low), hi = _mm256_sub_epi8(v.hi, low);
        return mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(lo, top), lo), _mm256_cmpeq_epi8(_mm256_min_epu8(hi, top), hi));
    }

    // Built in registers and stored as the two halves classify() loads: a
    // load that spans several smaller stores, as after a memcpy, waits for
    // them to reach the cache. The whole words come by a masked load, which
    // reads nothing where the mask is clear; the last 0 to 3 bytes one by one.
    QOR_AVX2 void pad(unsigned char *block, const unsigned char *bytes, int64_t n) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        const __m256i word_lo = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i word_hi = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
        int words = static_cast<int>(n / 4);
        __m256i whole = _mm256_set1_epi32(words);
        __m256i whole_lo = _mm256_cmpgt_epi32(whole, word_lo), whole_hi = _mm256_cmpgt_epi32(whole, word_hi);
        uint32_t last = 0x20202020;
        memcpy(&last, bytes + 4 * words, static_cast<size_t>(n % 4));
        __m256i last_word = _mm256_set1_epi32(static_cast<int>(last));
        __m256i fill_lo = _mm256_blendv_epi8(c256(k.space), last_word, _mm256_cmpeq_epi32(whole, word_lo));
        __m256i fill_hi = _mm256_blendv_epi8(c256(k.space), last_word, _mm256_cmpeq_epi32(whole, word_hi));
        const int *at = reinterpret_cast<const int *>(bytes);
        __m256i lo = _mm256_blendv_epi8(fill_lo, _mm256_maskload_epi32(at, whole_lo), whole_lo);
        __m256i hi = _mm256_blendv_epi8(fill_hi, _mm256_maskload_epi32(at + 8, whole_hi), whole_hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + 32), hi);
    }

    // The class bits of each byte (see CLASS_BY_LOW_LOW).
    QOR_AVX2 __m256i classes(__m256i half) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        return _mm256_and_si256(_mm256_shuffle_epi8(c256(k.class_by_low), _mm256_and_si256(half, c256(k.low_nibble))),
                                _mm256_shuffle_epi8(c256(k.class_by_high),
                                                    _mm256_and_si256(_mm256_srli_epi16(half, 4), c256(k.low_nibble))));
    }

    // Bits of the bytes whose class has one of the bits of `which`: adding
    // 0x7F to a non-zero byte sets its top bit.
    QOR_AVX2 uint64_t of_class(__m256i lo, __m256i hi, __m256i which) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        return mask32(_mm256_adds_epu8(_mm256_and_si256(lo, which), c256(k.saturate)),
                      _mm256_adds_epu8(_mm256_and_si256(hi, which), c256(k.saturate)));
    }

    QOR_AVX2 block_masks classify(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        __m256i lo = classes(v.lo), hi = classes(v.hi);
        block_masks m;
        m.ws = of_class(lo, hi, c256(k.ws_class));
        m.structural = of_class(lo, hi, c256(k.structural_class));
        m.quote = equal(v, c256(k.quote));
        m.backslash = equal(v, c256(k.backslash));
        m.high = mask32(v.lo, v.hi);
        return m;
    }

    QOR_AVX2 scalar_masks scalars(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        return {within(v, c256(k.digit0), c256(k.nine)), equal(v, c256(k.minus)),
                equal(v, c256(k.lower_t)) | equal(v, c256(k.lower_n)), equal(v, c256(k.lower_f))};
    }

    QOR_AVX2 uint64_t control(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        return equal(v, c256(k.nul)) | equal(v, c256(k.tab)) | equal(v, c256(k.lf)) | equal(v, c256(k.cr));
    }

    QOR_AVX2 uint64_t plain_escape(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        return equal(v, c256(k.quote)) | equal(v, c256(k.backslash)) | equal(v, c256(k.lower_n)) |
               equal(v, c256(k.lower_r)) | equal(v, c256(k.lower_t));
    }

    QOR_AVX2 uint64_t zero(const unsigned char *block) const {
        return equal(load(block), c256(KERNEL_CONSTANTS.digit0));
    }

    QOR_AVX2 uint64_t below_space(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        return within(v, c256(k.nul), c256(k.below_space_top));
    }

    QOR_AVX2 escape_masks escapes(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        halves folded{_mm256_or_si256(v.lo, c256(k.bit5)), _mm256_or_si256(v.hi, c256(k.bit5))};
        uint64_t u = equal(v, c256(k.lower_u));
        uint64_t alike = equal(v, c256(k.quote)) | equal(v, c256(k.backslash)) | equal(v, c256(k.slash)) |
                         equal(v, c256(k.lower_n)) | equal(v, c256(k.lower_r)) | equal(v, c256(k.lower_t));
        return {alike | equal(v, c256(k.lower_b)) | equal(v, c256(k.lower_f)) | u, alike,
                within(v, c256(k.digit0), c256(k.nine)) | within(folded, c256(k.lower_a), c256(k.five)), u};
    }

    QOR_AVX2 number_masks numbers(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        halves v = load(block);
        return {equal(v, c256(k.plus)), equal(v, c256(k.dot)),
                equal({_mm256_or_si256(v.lo, c256(k.bit5)), _mm256_or_si256(v.hi, c256(k.bit5))}, c256(k.lower_e)),
                equal(v, c256(k.digit0))};
    }

    // UTF-8 by table look-ups; the state is the block before, whose last
    // bytes begin the pairs of the first ones.
    struct utf8_state {
        __m256i before{};         // the upper half of the block before
        bool ends_inside = false; // it ends inside a character
        bool open() const { return ends_inside; }
    };

    // The `n` bytes before each byte of `half`, whose half before is `earlier`.
    template <int N> QOR_AVX2 static __m256i earlier_by(__m256i half, __m256i earlier) {
        return _mm256_alignr_epi8(half, _mm256_permute2x128_si256(earlier, half, 0x21), 16 - N);
    }

    QOR_AVX2 uint32_t utf8_half_faults(__m256i half, __m256i earlier) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m256i first = earlier_by<1>(half, earlier);
        __m256i faults = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(c256(k.by_first_high),
                                                 _mm256_and_si256(_mm256_srli_epi16(first, 4), c256(k.low_nibble))),
                             _mm256_shuffle_epi8(c256(k.by_first_low), _mm256_and_si256(first, c256(k.low_nibble)))),
            _mm256_shuffle_epi8(c256(k.by_second_high),
                                _mm256_and_si256(_mm256_srli_epi16(half, 4), c256(k.low_nibble))));
        // The third and fourth bytes of a character: two continuation bytes
        // that a lead two or three bytes back asks for.
        __m256i asked = _mm256_or_si256(_mm256_subs_epu8(earlier_by<2>(half, earlier), c256(k.lead3_top)),
                                        _mm256_subs_epu8(earlier_by<3>(half, earlier), c256(k.lead4_top)));
        __m256i asked_top = _mm256_andnot_si256(_mm256_cmpeq_epi8(asked, c256(k.nul)), c256(k.top_bit));
        faults = _mm256_xor_si256(faults, asked_top);
        return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(faults, c256(k.nul))));
    }

    QOR_AVX2 uint64_t utf8_faults(const unsigned char *block, utf8_state *state) const {
        halves v = load(block);
        uint64_t faults =
            utf8_half_faults(v.lo, state->before) | (static_cast<uint64_t>(utf8_half_faults(v.hi, v.lo)) << 32);
        state->before = v.hi;
        state->ends_inside = block[63] >= 0xC0 || block[62] >= 0xE0 || block[61] >= 0xF0;
        return faults;
    }

    // A block with no byte of 0x80 or above, which leaves nothing open.
    QOR_AVX2 static void utf8_ascii(utf8_state *state) { *state = utf8_state{}; }

    QOR_AVX2 static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // Eight bytes at a time: a table gives the shuffle that packs the kept
    // bytes of each eight to its front. Writes up to 64 bytes at dst.
    QOR_AVX2 static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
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

struct avx512_blocks {
    static constexpr const char *name() { return "avx512"; }

    // A constant, from memory (json/kernel_constants.h).
    QOR_AVX512 static __m512i c512(const kernel_constant &k) { return _mm512_load_si512(k.bytes); }

    QOR_AVX512 static uint64_t equal(__m512i v, __m512i c) { return _mm512_cmpeq_epi8_mask(v, c); }

    // One masked load, which reads nothing where the mask is clear, and one
    // store of the size classify() loads, so that the load is served from it.
    QOR_AVX512 void pad(unsigned char *block, const unsigned char *bytes, int64_t n) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_mask_loadu_epi8(c512(k.space), _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)), bytes);
        _mm512_storeu_si512(block, v);
    }

    QOR_AVX512 block_masks classify(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        // The class bits of each byte (see CLASS_BY_LOW_LOW).
        __m512i classes = _mm512_and_si512(
            _mm512_shuffle_epi8(c512(k.class_by_low), _mm512_and_si512(v, c512(k.low_nibble))),
            _mm512_shuffle_epi8(c512(k.class_by_high), _mm512_and_si512(_mm512_srli_epi16(v, 4), c512(k.low_nibble))));
        block_masks m;
        m.ws = _mm512_test_epi8_mask(classes, c512(k.ws_class));
        m.structural = _mm512_test_epi8_mask(classes, c512(k.structural_class));
        m.quote = equal(v, c512(k.quote));
        m.backslash = equal(v, c512(k.backslash));
        m.high = _mm512_movepi8_mask(v);
        return m;
    }

    QOR_AVX512 scalar_masks scalars(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        return {_mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, c512(k.digit0)), c512(k.ten)), equal(v, c512(k.minus)),
                equal(v, c512(k.lower_t)) | equal(v, c512(k.lower_n)), equal(v, c512(k.lower_f))};
    }

    QOR_AVX512 uint64_t control(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        return equal(v, c512(k.nul)) | equal(v, c512(k.tab)) | equal(v, c512(k.lf)) | equal(v, c512(k.cr));
    }

    QOR_AVX512 uint64_t plain_escape(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        return equal(v, c512(k.quote)) | equal(v, c512(k.backslash)) | equal(v, c512(k.lower_n)) |
               equal(v, c512(k.lower_r)) | equal(v, c512(k.lower_t));
    }

    QOR_AVX512 uint64_t zero(const unsigned char *block) const {
        return equal(_mm512_loadu_si512(block), c512(KERNEL_CONSTANTS.digit0));
    }

    QOR_AVX512 uint64_t below_space(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        return _mm512_cmplt_epu8_mask(_mm512_loadu_si512(block), c512(k.space));
    }

    QOR_AVX512 escape_masks escapes(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        uint64_t u = equal(v, c512(k.lower_u));
        uint64_t alike = equal(v, c512(k.quote)) | equal(v, c512(k.backslash)) | equal(v, c512(k.slash)) |
                         equal(v, c512(k.lower_n)) | equal(v, c512(k.lower_r)) | equal(v, c512(k.lower_t));
        uint64_t hex =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, c512(k.digit0)), c512(k.ten)) |
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(v, c512(k.bit5)), c512(k.lower_a)), c512(k.six));
        return {alike | equal(v, c512(k.lower_b)) | equal(v, c512(k.lower_f)) | u, alike, hex, u};
    }

    QOR_AVX512 number_masks numbers(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        return {equal(v, c512(k.plus)), equal(v, c512(k.dot)), equal(_mm512_or_si512(v, c512(k.bit5)), c512(k.lower_e)),
                equal(v, c512(k.digit0))};
    }

    // UTF-8 by table look-ups; the state is the block before, whose last
    // bytes begin the pairs of the first ones.
    struct utf8_state {
        __m512i before{};
        bool ends_inside = false; // the block before ends inside a character
        bool open() const { return ends_inside; }
    };

    // The `n` bytes before each byte of `v`, whose block before is `earlier`.
    template <int N> QOR_AVX512 static __m512i earlier_by(__m512i v, __m512i earlier) {
        // The masked form: GCC takes the plain one's undefined lanes for uninitialized.
        return _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xFF, v, earlier, 6), 16 - N);
    }

    QOR_AVX512 uint64_t utf8_faults(const unsigned char *block, utf8_state *state) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        __m512i v = _mm512_loadu_si512(block);
        __m512i first = earlier_by<1>(v, state->before);
        __m512i faults = _mm512_ternarylogic_epi64(
            _mm512_shuffle_epi8(c512(k.by_first_high),
                                _mm512_and_si512(_mm512_srli_epi16(first, 4), c512(k.low_nibble))),
            _mm512_shuffle_epi8(c512(k.by_first_low), _mm512_and_si512(first, c512(k.low_nibble))),
            _mm512_shuffle_epi8(c512(k.by_second_high), _mm512_and_si512(_mm512_srli_epi16(v, 4), c512(k.low_nibble))),
            0x80);
        // The third and fourth bytes of a character: two continuation bytes
        // that a lead two or three bytes back asks for.
        uint64_t asked = _mm512_cmpge_epu8_mask(earlier_by<2>(v, state->before), c512(k.lead3)) |
                         _mm512_cmpge_epu8_mask(earlier_by<3>(v, state->before), c512(k.lead4));
        state->before = v;
        state->ends_inside = block[63] >= 0xC0 || block[62] >= 0xE0 || block[61] >= 0xF0;
        return _mm512_test_epi8_mask(faults, c512(k.not_top)) |
               (_mm512_test_epi8_mask(faults, c512(k.top_bit)) ^ asked);
    }

    // A block with no byte of 0x80 or above, which leaves nothing open.
    QOR_AVX512 static void utf8_ascii(utf8_state *state) { *state = utf8_state{}; }

    QOR_AVX512 static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // One instruction packs the kept bytes; writes 64 bytes at dst.
    QOR_AVX512 static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        __m512i v = _mm512_loadu_si512(block);
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, v));
        return dst + __builtin_popcountll(keep);
    }
};

#endif
