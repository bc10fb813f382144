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
    uint64_t open;  // [ and {
    uint64_t close; // ] and }
    uint64_t comma;
    uint64_t colon;
    uint64_t high; // 0x80 and above: the bytes of multi-byte UTF-8 characters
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
            case '[': case '{': m.open |= bit; break;
            case ']': case '}': m.close |= bit; break;
            case ',': m.comma |= bit; break;
            case ':': m.colon |= bit; break;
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
        return {bits_where(block, [](unsigned char c) { return is_escape_letter(c); }),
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

// A byte repeated over 64 bytes, as a constant the compares read from memory:
// the block step is a function of its own, and a constant built in a
// register would be built again for every block.
struct splat_bytes {
    alignas(64) unsigned char at[64];
    constexpr explicit splat_bytes(unsigned char c) : at() {
        for (unsigned char &b : at) b = c;
    }
};

template <unsigned char C> inline constexpr splat_bytes SPLAT{C};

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
            m.open |= mask16(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))) << shift;
            m.close |= mask16(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))) << shift;
            m.comma |= mask16(eq(',')) << shift;
            m.colon |= mask16(eq(':')) << shift;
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

    QOR_KERNEL static uint64_t prefix_xor(uint64_t x) { return prefix_xor_shifts(x); }

    QOR_KERNEL static unsigned char *compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        return portable_blocks::compress(dst, block, keep);
    }
};

// Whitespace by one table look-up: the entry at a byte's low four bits is
// the whitespace byte with those bits (0xFF where there is none), so only
// whitespace finds itself; bytes from 0x80 look up 0 and find nothing.
constexpr int64_t WS_TABLE_LOW = static_cast<int64_t>(0xFFFFFFFFFFFFFF20ULL);
constexpr int64_t WS_TABLE_HIGH = static_cast<int64_t>(0xFFFF0DFFFF0A09FFULL);

struct avx2_blocks {
    static constexpr const char *name() { return "avx2"; }

    QOR_AVX2 static uint64_t mask32(__m256i lo, __m256i hi) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
               (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32);
    }

    template <unsigned char C> QOR_AVX2 static __m256i splat() {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(SPLAT<C>.at));
    }

    template <unsigned char C> QOR_AVX2 static uint64_t equal(__m256i lo, __m256i hi) {
        return mask32(_mm256_cmpeq_epi8(lo, splat<C>()), _mm256_cmpeq_epi8(hi, splat<C>()));
    }

    // Built in registers and stored as the two halves classify() loads: a
    // load that spans several smaller stores, as after a memcpy, waits for
    // them to reach the cache. The whole words come by a masked load, which
    // reads nothing where the mask is clear; the last 0 to 3 bytes one by one.
    QOR_AVX2 static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        const __m256i word_lo = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i word_hi = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
        int words = static_cast<int>(n / 4);
        __m256i whole = _mm256_set1_epi32(words);
        __m256i whole_lo = _mm256_cmpgt_epi32(whole, word_lo), whole_hi = _mm256_cmpgt_epi32(whole, word_hi);
        uint32_t last = 0x20202020;
        memcpy(&last, bytes + 4 * words, static_cast<size_t>(n % 4));
        __m256i last_word = _mm256_set1_epi32(static_cast<int>(last));
        __m256i fill_lo = _mm256_blendv_epi8(splat<' '>(), last_word, _mm256_cmpeq_epi32(whole, word_lo));
        __m256i fill_hi = _mm256_blendv_epi8(splat<' '>(), last_word, _mm256_cmpeq_epi32(whole, word_hi));
        const int *at = reinterpret_cast<const int *>(bytes);
        __m256i lo = _mm256_blendv_epi8(fill_lo, _mm256_maskload_epi32(at, whole_lo), whole_lo);
        __m256i hi = _mm256_blendv_epi8(fill_hi, _mm256_maskload_epi32(at + 8, whole_hi), whole_hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(block + 32), hi);
    }

    QOR_AVX2 static block_masks classify(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        const __m256i ws_table = _mm256_set_epi64x(WS_TABLE_HIGH, WS_TABLE_LOW, WS_TABLE_HIGH, WS_TABLE_LOW);
        const __m256i bit5 = splat<0x20>();
        __m256i folded_lo = _mm256_or_si256(lo, bit5), folded_hi = _mm256_or_si256(hi, bit5);
        block_masks m;
        m.ws = mask32(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(ws_table, lo), lo),
                      _mm256_cmpeq_epi8(_mm256_shuffle_epi8(ws_table, hi), hi));
        m.quote = equal<'"'>(lo, hi);
        m.backslash = equal<'\\'>(lo, hi);
        m.open = equal<'{'>(folded_lo, folded_hi);
        m.close = equal<'}'>(folded_lo, folded_hi);
        m.comma = equal<','>(lo, hi);
        m.colon = equal<':'>(lo, hi);
        m.high = mask32(lo, hi);
        return m;
    }

    QOR_AVX2 static scalar_masks scalars(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        // Digits: the bytes that stay below 10 once '0' is taken off, unsigned.
        const __m256i zero = splat<'0'>(), nine = splat<9>();
        __m256i dlo = _mm256_sub_epi8(lo, zero), dhi = _mm256_sub_epi8(hi, zero);
        scalar_masks m;
        m.digit = mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(dlo, nine), dlo),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(dhi, nine), dhi));
        m.minus = equal<'-'>(lo, hi);
        m.lit4 = equal<'t'>(lo, hi) | equal<'n'>(lo, hi);
        m.lit5 = equal<'f'>(lo, hi);
        return m;
    }

    QOR_AVX2 static uint64_t control(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return equal<0>(lo, hi) | equal<'\t'>(lo, hi) | equal<'\n'>(lo, hi) | equal<'\r'>(lo, hi);
    }

    QOR_AVX2 static uint64_t plain_escape(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return equal<'"'>(lo, hi) | equal<'\\'>(lo, hi) | equal<'n'>(lo, hi) | equal<'r'>(lo, hi) | equal<'t'>(lo, hi);
    }

    QOR_AVX2 static uint64_t zero(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return equal<'0'>(lo, hi);
    }

    // Bits of the bytes from Low to High, unsigned.
    template <unsigned char Low, unsigned char High> QOR_AVX2 static uint64_t range(__m256i lo, __m256i hi) {
        __m256i off_lo = _mm256_sub_epi8(lo, splat<Low>()), off_hi = _mm256_sub_epi8(hi, splat<Low>());
        const __m256i width = splat<High - Low>();
        return mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(off_lo, width), off_lo),
                      _mm256_cmpeq_epi8(_mm256_min_epu8(off_hi, width), off_hi));
    }

    QOR_AVX2 static uint64_t below_space(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return range<0, 0x1F>(lo, hi);
    }

    QOR_AVX2 static escape_masks escapes(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        uint64_t u = equal<'u'>(lo, hi);
        uint64_t alike = equal<'"'>(lo, hi) | equal<'\\'>(lo, hi) | equal<'/'>(lo, hi) | equal<'n'>(lo, hi) |
                         equal<'r'>(lo, hi) | equal<'t'>(lo, hi);
        return {alike | equal<'b'>(lo, hi) | equal<'f'>(lo, hi) | u, alike,
                range<'0', '9'>(lo, hi) | range<'a', 'f'>(lo, hi) | range<'A', 'F'>(lo, hi), u};
    }

    QOR_AVX2 static number_masks numbers(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return {equal<'+'>(lo, hi), equal<'.'>(lo, hi), equal<'e'>(lo, hi) | equal<'E'>(lo, hi), equal<'0'>(lo, hi)};
    }

    QOR_AVX2 static utf8_masks utf8(const unsigned char *block) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32));
        return {range<0x80, 0xBF>(lo, hi),       range<0xC2, 0xDF>(lo, hi),
                range<0xE0, 0xEF>(lo, hi),       range<0xF0, 0xF4>(lo, hi),
                range<0xC0, 0xC1>(lo, hi) | range<0xF5, 0xFF>(lo, hi),
                equal<0xE0>(lo, hi),             equal<0xED>(lo, hi),
                equal<0xF0>(lo, hi),             equal<0xF4>(lo, hi),
                range<0x80, 0x8F>(lo, hi),       range<0x80, 0x9F>(lo, hi)};
    }

    QOR_AVX2 static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // Eight bytes at a time: a table gives the shuffle that packs the kept
    // bytes of each eight to its front. Writes up to 64 bytes at dst.
    QOR_AVX2 static unsigned char *
    compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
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

    template <unsigned char C> QOR_AVX512 static __m512i splat() {
        return _mm512_load_si512(SPLAT<C>.at);
    }

    template <unsigned char C> QOR_AVX512 static uint64_t equal(__m512i v) {
        return _mm512_cmpeq_epi8_mask(v, splat<C>());
    }

    // One masked load, which reads nothing where the mask is clear, and one
    // store of the size classify() loads, so that the load is served from it.
    QOR_AVX512 static void pad(unsigned char *block, const unsigned char *bytes, int64_t n) {
        __m512i v = _mm512_mask_loadu_epi8(splat<' '>(), _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)), bytes);
        _mm512_storeu_si512(block, v);
    }

    QOR_AVX512 static block_masks classify(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        __m512i folded = _mm512_or_si512(v, splat<0x20>());
        const __m512i ws_table = _mm512_set_epi64(WS_TABLE_HIGH, WS_TABLE_LOW, WS_TABLE_HIGH, WS_TABLE_LOW,
                                                  WS_TABLE_HIGH, WS_TABLE_LOW, WS_TABLE_HIGH, WS_TABLE_LOW);
        block_masks m;
        m.ws = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(ws_table, v), v);
        m.quote = equal<'"'>(v);
        m.backslash = equal<'\\'>(v);
        m.open = equal<'{'>(folded);
        m.close = equal<'}'>(folded);
        m.comma = equal<','>(v);
        m.colon = equal<':'>(v);
        m.high = _mm512_movepi8_mask(v);
        return m;
    }

    QOR_AVX512 static scalar_masks scalars(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        scalar_masks m;
        m.digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, splat<'0'>()), splat<10>());
        m.minus = equal<'-'>(v);
        m.lit4 = equal<'t'>(v) | equal<'n'>(v);
        m.lit5 = equal<'f'>(v);
        return m;
    }

    QOR_AVX512 static uint64_t control(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        return equal<0>(v) | equal<'\t'>(v) | equal<'\n'>(v) | equal<'\r'>(v);
    }

    QOR_AVX512 static uint64_t plain_escape(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        return equal<'"'>(v) | equal<'\\'>(v) | equal<'n'>(v) | equal<'r'>(v) | equal<'t'>(v);
    }

    QOR_AVX512 static uint64_t zero(const unsigned char *block) { return equal<'0'>(_mm512_loadu_si512(block)); }

    // Bits of the bytes from Low to High, unsigned.
    template <unsigned char Low, unsigned char High> QOR_AVX512 static uint64_t range(__m512i v) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat<Low>()), splat<High - Low>());
    }

    QOR_AVX512 static uint64_t below_space(const unsigned char *block) {
        return range<0, 0x1F>(_mm512_loadu_si512(block));
    }

    QOR_AVX512 static escape_masks escapes(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        uint64_t u = equal<'u'>(v);
        uint64_t alike = equal<'"'>(v) | equal<'\\'>(v) | equal<'/'>(v) | equal<'n'>(v) | equal<'r'>(v) | equal<'t'>(v);
        return {alike | equal<'b'>(v) | equal<'f'>(v) | u, alike, range<'0', '9'>(v) | range<'a', 'f'>(v) | range<'A', 'F'>(v),
                u};
    }

    QOR_AVX512 static number_masks numbers(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        return {equal<'+'>(v), equal<'.'>(v), equal<'e'>(v) | equal<'E'>(v), equal<'0'>(v)};
    }

    QOR_AVX512 static utf8_masks utf8(const unsigned char *block) {
        __m512i v = _mm512_loadu_si512(block);
        return {range<0x80, 0xBF>(v), range<0xC2, 0xDF>(v), range<0xE0, 0xEF>(v),
                range<0xF0, 0xF4>(v), range<0xC0, 0xC1>(v) | range<0xF5, 0xFF>(v),
                equal<0xE0>(v),       equal<0xED>(v),       equal<0xF0>(v),
                equal<0xF4>(v),       range<0x80, 0x8F>(v), range<0x80, 0x9F>(v)};
    }

    QOR_AVX512 static uint64_t prefix_xor(uint64_t x) {
        __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    }

    // One instruction packs the kept bytes; writes 64 bytes at dst.
    QOR_AVX512 static unsigned char *
    compress(unsigned char *dst, const unsigned char *block, uint64_t keep) {
        __m512i v = _mm512_loadu_si512(block);
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, v));
        return dst + __builtin_popcountll(keep);
    }
};

#endif
