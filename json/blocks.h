// SPDX-License-Identifier: MIT
// Classification of 64-byte blocks, written once over a vector layer. Each
// instruction set supplies the layer (json/vector_*.h): a block held in its
// registers, compares whose per-byte results it keeps as it likes, the
// 64-bit mask of such a result, and, where it has them, 16-entry nibble
// look-ups; with the few things it does its own way (the padded last block,
// the prefix XOR, packing kept bytes). A kernel is block_kernel<layer>; its
// walks are compiled in a walks_*.cpp of their own for the layer's
// instruction set, with the kernel inlined into them.
#pragma once

#ifndef QOR_KERNEL_UNIT
#error "the walk's headers are included through json/kernel_walks.h, in a walks_*.cpp only"
#endif

#include <stdint.h>
#include <string.h>

#include "json/kernel_constants.h"
#include "json/targets.h"

// A kernel's functions are always inlined into the walk, which its
// walks_*.cpp compiles for the kernel's instruction set.
#define QOR_KERNEL __attribute__((always_inline))

constexpr int64_t BLOCK = 64;

// One bit per byte of the block, bit i for byte i.
struct block_masks {
    uint64_t ws; // space, TAB, LF, CR
    uint64_t quote;
    uint64_t backslash;
    uint64_t structural; // [ ] { } , :
    uint64_t high;       // 0x80 and above: the bytes of multi-byte UTF-8 characters
    uint64_t below_space; // control bytes: only where classify() is asked for them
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
};

// The leads whose next byte has a narrower range, and the classes they need:
// only for blocks with a lead of three or four bytes, or after one.
struct utf8_narrow_masks {
    uint64_t e0, ed, f0, f4;
    uint64_t below_90; // 80-8F
    uint64_t below_a0; // 80-9F
};

// Bit i set when an odd number of bits at or below i are set: the fallback
// of a carry-less multiplication by all ones.
inline uint64_t prefix_xor_shifts(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The last `n` bytes of a text (n < 64) as a block, padded with spaces,
// which change no string and start no token; read from no byte past them.
inline void pad_by_copy(unsigned char *block, const unsigned char *bytes, int64_t n) {
    memset(block, ' ', BLOCK);
    if (n > 0) memcpy(block, bytes, static_cast<size_t>(n));
}

// Copies the bytes of `keep` to `dst`, packed, a run at a time; gives the
// end. Writes up to 64 bytes at dst.
inline unsigned char *compress_runs(unsigned char *dst, const unsigned char *block, uint64_t keep) {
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

// UTF-8 checked bit-parallel on a block's byte classes, for the layers with
// no table look-up of bytes: what a lead byte asks of the bytes after it,
// and what a few leads ask of the one right after. The state carries what
// the block before asks of this one.
struct utf8_carry {
    uint64_t continuation = 0; // bytes of a character begun before, at the start of the block
    // The first byte continues a character whose lead narrows its range:
    // E0 (A0-BF), ED (80-9F), F0 (90-BF), F4 (80-8F).
    uint64_t after_e0 = 0, after_ed = 0, after_f0 = 0, after_f4 = 0;
    bool open() const { return continuation != 0; }
    bool narrowed() const { return (after_e0 | after_ed | after_f0 | after_f4) != 0; }
};

// Where a block breaks UTF-8: a lead byte not followed by its continuation
// bytes, a continuation byte no lead claims, a byte never in UTF-8, an
// overlong form, a surrogate, or a code point past U+10FFFF. `n` may be all
// zero where the block holds no lead of three or four bytes and the carry no
// narrowing lead.
inline uint64_t utf8_mask_faults(const utf8_masks &u, const utf8_narrow_masks &n, utf8_carry *c) {
    uint64_t lead = u.lead2 | u.lead3 | u.lead4, three_or_four = u.lead3 | u.lead4;
    uint64_t needed = (lead << 1) | (three_or_four << 2) | (u.lead4 << 3) | c->continuation;
    uint64_t after_e0 = (n.e0 << 1) | c->after_e0, after_ed = (n.ed << 1) | c->after_ed;
    uint64_t after_f0 = (n.f0 << 1) | c->after_f0, after_f4 = (n.f4 << 1) | c->after_f4;
    uint64_t faults = (needed ^ u.continuation) | u.invalid | (after_e0 & n.below_a0) | (after_ed & ~n.below_a0) |
                      (after_f0 & n.below_90) | (after_f4 & ~n.below_90);
    c->continuation = (lead >> 63) | (three_or_four >> 62) | (u.lead4 >> 61);
    c->after_e0 = n.e0 >> 63;
    c->after_ed = n.ed >> 63;
    c->after_f0 = n.f0 >> 63;
    c->after_f4 = n.f4 >> 63;
    return faults;
}

// The UTF-8 state of a layer: where it looks up pairs, the block before,
// whose last bytes begin the pairs of the first ones; where it does not, the
// class carry.
template <typename V, bool Lookup = V::lookup> struct utf8_state_of {
    struct type {
        typename V::bytes before{};
        bool ends_inside = false; // the block before ends inside a character
        bool open() const { return ends_inside; }
    };
};
template <typename V> struct utf8_state_of<V, false> {
    using type = utf8_carry;
};

// The kernel of a vector layer V, which supplies, over `bytes` (a block, or
// one of its `parts` equal parts, in registers) and `hits` (a compare's
// result, kept as V likes):
//   load(at) (the block or part from `at`); eq(v, k); at_most(v, k),
//   at_least(v, k) (unsigned); within(v, low, span) (v - low at most span,
//   unsigned); top(v) (0x80 and above); fold(v, k) (v | k); either(a, b),
//   differ(a, b) of hits; mask(hits) (a bit per byte of the part); and, with
//   `lookup` true, a block whole, low_nibbles(v), high_nibbles(v),
//   look_up(table, nibbles), both(v, w) (bytes AND), any_bits(v, k), and
//   earlier<N>(v, before) (each byte's N-th byte back, across the block
//   before); besides name, pad, prefix_xor and compress, which take the
//   whole block, quotes_first (an order of compares) and, with more than
//   one part, classify_by_class (an order of gathering). Constants are
//   KERNEL_CONSTANTS' fields.
template <typename V> struct block_kernel : V {
    using bytes = typename V::bytes;
    using hits = typename V::hits;

    static_assert(BLOCK % V::parts == 0 && (!V::lookup || V::parts == 1));
    static constexpr int PART = BLOCK / V::parts;

    // The masks `of` gives, gathered a part at a time: a layer that holds a
    // block in several registers or words keeps one part's compares within
    // the registers there are (class by class, as classify() goes, SSE2's
    // walks over numbers were up to 17% slower). `of(v, mask, m)` adds the
    // part's bits to m, through mask(), which sets them at the part's place
    // in the block.
    template <typename Masks, typename Of> QOR_KERNEL static Masks by_parts(const unsigned char *block, Of of) {
        Masks m{};
        for (int part = 0; part < V::parts; part++) {
            of(V::load(block + PART * part), [part](const hits &h) QOR_KERNEL { return mask_at(h, part); }, m);
        }
        return m;
    }

    // The mask of a part's compare, at the part's place in the block.
    QOR_KERNEL static uint64_t mask_at(const hits &h, int part) { return V::mask(h) << (PART * part); }

    // One class's mask over the block, a part at a time: `hit(v)` compares
    // a part.
    template <typename Hit> QOR_KERNEL static uint64_t each_part(const unsigned char *block, Hit hit) {
        uint64_t bits = 0;
        for (int part = 0; part < V::parts; part++) bits |= mask_at(hit(V::load(block + PART * part)), part);
        return bits;
    }

    // The classes of a block, gathered as the layer's kernel runs faster
    // (`classify_by_class`, for layers of several parts): each class over
    // every part before the next class, or each part's classes in turn. On
    // SSE2 the first is 4 to 5% faster in the writers' walks (a part at a
    // time, GCC held every part's compares of these six classes until the
    // masks were combined, and spilled); on portable words the second, by 2
    // to 16%. BelowSpace: the control bytes too, while the block is at hand.
    template <bool BelowSpace = false> QOR_KERNEL block_masks classify(const unsigned char *block) const {
        const kernel_constants &k = KERNEL_CONSTANTS;
        block_masks m{};
        // `take(bits, hit)` gathers one class into bits, class after class.
        // Quotes and backslashes, on which the strings' carry waits, before
        // or after the other classes: the layer says which order its kernel
        // runs faster.
        auto each_class = [&](auto take) QOR_KERNEL {
            auto quotes_and_backslashes = [&]() QOR_KERNEL {
                take(m.quote, [&k](const bytes &v) QOR_KERNEL { return V::eq(v, k.quote); });
                take(m.backslash, [&k](const bytes &v) QOR_KERNEL { return V::eq(v, k.backslash); });
            };
            if constexpr (V::quotes_first) quotes_and_backslashes();
            if constexpr (V::lookup) {
                // Whitespace and structurals by one look-up per nibble, whose
                // entries' common bits name the class (kernel_constants.h).
                auto classes = [&k](const bytes &v) QOR_KERNEL {
                    return V::both(V::look_up(k.class_by_low, V::low_nibbles(v)),
                                   V::look_up(k.class_by_high, V::high_nibbles(v)));
                };
                take(m.ws, [&](const bytes &v) QOR_KERNEL { return V::any_bits(classes(v), k.ws_class); });
                take(m.structural,
                     [&](const bytes &v) QOR_KERNEL { return V::any_bits(classes(v), k.structural_class); });
            } else {
                take(m.ws, [&k](const bytes &v) QOR_KERNEL {
                    return V::either(V::either(V::eq(v, k.space), V::eq(v, k.tab)),
                                     V::either(V::eq(v, k.lf), V::eq(v, k.cr)));
                });
                // '[' and ']' are '{' and '}' with bit 5 clear.
                take(m.structural, [&k](const bytes &v) QOR_KERNEL {
                    bytes folded = V::fold(v, k.bit5);
                    return V::either(V::either(V::eq(folded, k.open_brace), V::eq(folded, k.close_brace)),
                                     V::either(V::eq(v, k.comma), V::eq(v, k.colon)));
                });
            }
            if constexpr (!V::quotes_first) quotes_and_backslashes();
            take(m.high, [](const bytes &v) QOR_KERNEL { return V::top(v); });
            if constexpr (BelowSpace) {
                take(m.below_space, [&k](const bytes &v) QOR_KERNEL { return V::at_most(v, k.below_space_top); });
            }
        };
        auto part_by_part = [&]() QOR_KERNEL {
            for (int part = 0; part < V::parts; part++) {
                bytes v = V::load(block + PART * part);
                each_class([&v, part](uint64_t &bits, auto hit) QOR_KERNEL { bits |= mask_at(hit(v), part); });
            }
        };
        if constexpr (V::parts == 1) {
            part_by_part();
        } else if constexpr (V::classify_by_class) {
            each_class([block](uint64_t &bits, auto hit) QOR_KERNEL { bits = each_part(block, hit); });
        } else {
            part_by_part();
        }
        return m;
    }

    QOR_KERNEL scalar_masks scalars(const unsigned char *block) const {
        return by_parts<scalar_masks>(block, [](const bytes &v, auto mask, scalar_masks &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m.digit |= mask(V::within(v, k.digit0, k.nine));
            m.minus |= mask(V::eq(v, k.minus));
            m.lit4 |= mask(V::either(V::eq(v, k.lower_t), V::eq(v, k.lower_n)));
            m.lit5 |= mask(V::eq(v, k.lower_f));
        });
    }

    // The bytes a string's output cannot copy as they stand.
    QOR_KERNEL uint64_t control(const unsigned char *block) const {
        return by_parts<uint64_t>(block, [](const bytes &v, auto mask, uint64_t &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m |= mask(V::either(V::either(V::eq(v, k.nul), V::eq(v, k.tab)), V::either(V::eq(v, k.lf), V::eq(v, k.cr))));
        });
    }

    // The letters after a backslash that keep the pair as it stands.
    QOR_KERNEL uint64_t plain_escape(const unsigned char *block) const {
        return by_parts<uint64_t>(block, [](const bytes &v, auto mask, uint64_t &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m |= mask(V::either(V::either(V::either(V::eq(v, k.quote), V::eq(v, k.backslash)), V::eq(v, k.lower_n)),
                                V::either(V::eq(v, k.lower_r), V::eq(v, k.lower_t))));
        });
    }

    // The digit of non-canonical numbers.
    QOR_KERNEL uint64_t zero(const unsigned char *block) const {
        return by_parts<uint64_t>(block, [](const bytes &v, auto mask, uint64_t &m) QOR_KERNEL {
            m |= mask(V::eq(v, KERNEL_CONSTANTS.digit0));
        });
    }

    QOR_KERNEL escape_masks escapes(const unsigned char *block) const {
        return by_parts<escape_masks>(block, [](const bytes &v, auto mask, escape_masks &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            hits u = V::eq(v, k.lower_u);
            hits alike = V::either(V::either(V::either(V::eq(v, k.quote), V::eq(v, k.backslash)), V::eq(v, k.slash)),
                                   V::either(V::either(V::eq(v, k.lower_n), V::eq(v, k.lower_r)), V::eq(v, k.lower_t)));
            hits standard = V::either(V::either(alike, u), V::either(V::eq(v, k.lower_b), V::eq(v, k.lower_f)));
            hits hex = V::either(V::within(v, k.digit0, k.nine), V::within(V::fold(v, k.bit5), k.lower_a, k.five));
            m.standard |= mask(standard);
            m.alike |= mask(alike);
            m.hex |= mask(hex);
            m.u |= mask(u);
        });
    }

    QOR_KERNEL number_masks numbers(const unsigned char *block) const {
        return by_parts<number_masks>(block, [](const bytes &v, auto mask, number_masks &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m.plus |= mask(V::eq(v, k.plus));
            m.dot |= mask(V::eq(v, k.dot));
            m.exponent |= mask(V::eq(V::fold(v, k.bit5), k.lower_e));
            m.zero |= mask(V::eq(v, k.digit0));
        });
    }

    QOR_KERNEL static utf8_masks utf8(const unsigned char *block) {
        return by_parts<utf8_masks>(block, [](const bytes &v, auto mask, utf8_masks &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m.continuation |= mask(V::within(v, k.top_bit, k.continuation_span));
            m.lead2 |= mask(V::within(v, k.lead2, k.lead2_span));
            m.lead3 |= mask(V::within(v, k.lead3, k.low_nibble));
            m.lead4 |= mask(V::within(v, k.lead4, k.lead4_span));
            m.invalid |= mask(V::either(V::within(v, k.overlong2, k.one), V::at_least(v, k.past_f4)));
        });
    }

    QOR_KERNEL static utf8_narrow_masks utf8_narrow(const unsigned char *block) {
        return by_parts<utf8_narrow_masks>(block, [](const bytes &v, auto mask, utf8_narrow_masks &m) QOR_KERNEL {
            const kernel_constants &k = KERNEL_CONSTANTS;
            m.e0 |= mask(V::eq(v, k.lead3));
            m.ed |= mask(V::eq(v, k.lead_ed));
            m.f0 |= mask(V::eq(v, k.lead4));
            m.f4 |= mask(V::eq(v, k.lead_f4));
            m.below_90 |= mask(V::within(v, k.top_bit, k.low_nibble));
            m.below_a0 |= mask(V::within(v, k.top_bit, k.below_space_top));
        });
    }

    using utf8_state = typename utf8_state_of<V>::type;

    QOR_KERNEL uint64_t utf8_faults(const unsigned char *block, utf8_state *state) const {
        if constexpr (!V::lookup) {
            utf8_masks u = utf8(block);
            utf8_narrow_masks n{};
            if ((u.lead3 | u.lead4) != 0 || state->narrowed()) n = utf8_narrow(block);
            return utf8_mask_faults(u, n, state);
        } else {
            // A byte pair at a time by three look-ups (the earlier byte's
            // nibbles, the later byte's high one), each giving the faults the
            // pair may have; a fault is there when all three name it.
            const kernel_constants &k = KERNEL_CONSTANTS;
            bytes v = V::load(block);
            bytes first = V::template earlier<1>(v, state->before);
            bytes faults = V::both(V::both(V::look_up(k.by_first_high, V::high_nibbles(first)),
                                           V::look_up(k.by_first_low, V::low_nibbles(first))),
                                   V::look_up(k.by_second_high, V::high_nibbles(v)));
            // The third and fourth bytes of a character: two continuation
            // bytes that a lead two or three bytes back asks for.
            hits asked = V::either(V::at_least(V::template earlier<2>(v, state->before), k.lead3),
                                   V::at_least(V::template earlier<3>(v, state->before), k.lead4));
            state->before = v;
            state->ends_inside = block[63] >= 0xC0 || block[62] >= 0xE0 || block[61] >= 0xF0;
            return V::mask(
                V::either(V::any_bits(faults, k.not_top), V::differ(V::any_bits(faults, k.top_bit), asked)));
        }
    }

    // A block with no byte of 0x80 or above, which leaves nothing open.
    QOR_KERNEL static void utf8_ascii(utf8_state *state) { *state = utf8_state{}; }
};
