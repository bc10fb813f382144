// SPDX-License-Identifier: MIT
// The block scan: 64 bytes at a time, from a kernel's bit masks (blocks.h)
// to the starts of the tokens the grammar walk reads (walk.h). Escapes
// follow from the backslash bits, string interiors from the quote bits, and
// the token starts from those: openers, closers, commas and colons outside
// strings, opening quotes, and the first byte of every scalar run (a number
// or a literal). The scalar rules are checked here, bit-parallel, and so is
// what the standard reading asks beyond them:
//  - lenient: a number is '-' or a digit, then digits; a literal is t or n
//    and three more bytes, or f and four; no backslash outside strings.
//    A run that breaks them is an anomaly: its start and every token after
//    it are held back, and the walk hands over to the lenient byte walk
//    there. A run cut by a block's end waits until the next block shows
//    where it ends.
//  - standard (RFC 8259): numbers by their whole grammar, no raw control
//    byte in a string, only the nine escapes and \u with four hex digits,
//    well-formed UTF-8. Whatever breaks them makes the text not JSON; the
//    scan keeps where the first break lies and the walk, which needs no
//    hand-over, answers so at the end of its value when the break lies in
//    it (a block holds bytes past the value, which are not its own).
//  - noted: the lenient reading, noting the first place where the standard
//    reading would read otherwise.
#pragma once

#include "json/blocks.h"
#include "json/lexical.h"

namespace walk {

// What a reading asks of the text beyond the lenient rules.
enum class rules : unsigned char {
    lenient,  // the exports' reading
    noted,    // the lenient reading, noting where the standard one differs
    standard, // RFC 8259
};

inline uint64_t bits_below(int i) { return i >= 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1; }
inline uint64_t bits_from(int i) { return i >= 64 ? 0 : ~uint64_t{0} << i; }
inline int highest_bit(uint64_t x) { return 63 - __builtin_clzll(x); }

// Bits of the bytes that a backslash escapes. A run of backslashes escapes
// every second byte after its start, so runs are told apart by the parity
// of their start.
inline uint64_t escaped_bits(uint64_t backslash, uint64_t *carry_in) {
    if (backslash == 0) {
        uint64_t escaped = *carry_in;
        *carry_in = 0;
        return escaped;
    }
    const uint64_t even = 0x5555555555555555ULL;
    backslash &= ~*carry_in;
    uint64_t follows = (backslash << 1) | *carry_in;
    uint64_t odd_starts = backslash & ~even & ~follows;
    uint64_t even_runs;
    *carry_in = __builtin_add_overflow(odd_starts, backslash, &even_runs) ? 1 : 0;
    return (even ^ (even_runs << 1)) & follows;
}

// The bits after each run of `run` that holds a bit of `starts` (each start
// being the first bit of its run, or bit 0 for a run carried in): the
// addition carries through the run to the byte after it. *carry is the run
// that reaches the next block.
inline uint64_t after_runs(uint64_t run, uint64_t starts, uint64_t *carry) {
    uint64_t sum;
    bool out = __builtin_add_overflow(run, starts | *carry, &sum);
    *carry = out ? 1 : 0;
    return sum & ~run;
}

// Everything the scan knows about one block, for the queries that read
// blocks (the writers).
struct block_facts {
    const unsigned char *bytes; // the block's 64 bytes (a padded copy at the end)
    int64_t base;               // text position of byte 0
    uint64_t in_string;         // opening quotes and string bodies
    uint64_t escaped;
    uint64_t ws;                // whitespace outside strings
    uint64_t below_space;       // control bytes, in strings or not
    uint64_t scalar;
    uint64_t run_starts;
    scalar_masks scalars;       // all zero when the block holds no scalar byte
};

// What the number grammar and the \u escapes carry from a block to the next.
struct standard_carry {
    uint64_t hex = 0;          // bytes of a \u escape's digits in the next block
    uint64_t digit = 0;        // the block ended on a digit of a number
    uint64_t exponent = 0;     // ... on an e or E
    uint64_t sign = 0;         // ... on a sign, which a digit must follow
    uint64_t exponent_sign = 0;
    uint64_t dot = 0;
    uint64_t minus_start = 0;  // ... on the '-' that starts a number
    uint64_t fraction = 0;     // a run of fraction digits goes on
    uint64_t exponent_digits = 0;
    uint64_t fractions = 0;    // any but `digit` is: what goes beyond an integer's digits

};

// Where the number grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// breaks in the number runs `number` (starting at `starts`) of a block,
// but for a leading zero, which the walk finds at the number's first byte.
inline uint64_t number_faults(uint64_t number, uint64_t starts, uint64_t scalar, uint64_t digit, uint64_t minus,
                              const number_masks &n, standard_carry *c) {
    uint64_t d = digit & number, m = minus & number, p = n.plus & number, dot = n.dot & number,
             e = n.exponent & number;
    uint64_t after_digit = (d << 1) | c->digit;
    uint64_t after_exponent = (e << 1) | c->exponent;
    uint64_t after_sign = ((m | p) << 1) | c->sign;
    uint64_t after_dot = (dot << 1) | c->dot;
    uint64_t exponent_sign = (m | p) & after_exponent;
    uint64_t faults = (number & ~(d | m | p | dot | e)) | (m & ~(starts | after_exponent)) | (p & ~after_exponent) |
                      (after_sign & ~d) | (dot & ~after_digit) | (after_dot & ~d) | (e & ~after_digit) |
                      (after_exponent & ~(d | m | p));
    // A fraction ends the integer part's run of digits; after the fraction's
    // digits only an exponent may come, and after the exponent's nothing.
    faults |= after_runs(d, d & after_dot, &c->fraction) & dot;
    uint64_t exponent_starts = d & (after_exponent | (exponent_sign << 1) | c->exponent_sign);
    faults |= after_runs(d, exponent_starts, &c->exponent_digits) & scalar;
    c->digit = d >> 63;
    c->exponent = e >> 63;
    c->sign = (m | p) >> 63;
    c->exponent_sign = exponent_sign >> 63;
    c->dot = dot >> 63;
    c->minus_start = (starts & m) >> 63;
    c->fractions =
        c->exponent | c->sign | c->exponent_sign | c->dot | c->minus_start | c->fraction | c->exponent_digits;
    return faults;
}

// Ends of runs of more than CANONICAL_DIGITS digits: the numbers that may wrap.
static_assert(CANONICAL_DIGITS == 18, "long_digit_runs finds runs of 19 digits");
inline uint64_t long_digit_runs(uint64_t digits) {
    uint64_t two = digits & (digits << 1);
    uint64_t four = two & (two << 2);
    uint64_t eight = four & (four << 4);
    uint64_t sixteen = eight & (eight << 8);
    return sixteen & (two << 16) & (digits << 18);
}

// What a number's start in a block's last byte leaves for the next block.
struct canonical_carry {
    uint64_t minus_start = 0; // the '-' that starts a number
    uint64_t lead_zero = 0;   // a 0 that starts a number's digits
};

// The bits where numbers leave the canonical text that the writer copies as
// it stands (engine.h: canonical_number, the same rule a number at a time):
// a '-' not followed by a digit from 1 to 9, a leading 0 followed by a
// digit, and a run of more than CANONICAL_DIGITS digits. `starts` are the
// numbers' first bytes, `digits` their digits; a caller that sees each
// number whole passes a carry of its own and ignores it.
inline uint64_t non_canonical_bits(uint64_t starts, uint64_t digits, uint64_t minus, uint64_t zero,
                                   canonical_carry *c) {
    zero &= digits;
    uint64_t after_minus = ((starts & minus) << 1) | c->minus_start;
    uint64_t lead_zero = (starts | after_minus) & zero;
    uint64_t found = (after_minus & ~(digits & ~zero)) | (((lead_zero << 1) | c->lead_zero) & digits) |
                     long_digit_runs(digits);
    c->minus_start = (starts & minus) >> 63;
    c->lead_zero = lead_zero >> 63;
    return found;
}

// The literal masks of read_block read t and n as four bytes, f as five.
static_assert(literal_of('t').len == 4 && literal_of('n').len == 4 && literal_of('f').len == 5,
              "the scan's literal lengths");

// The block scan of one kernel under one reading's rules: what one block
// leaves for the next, and the reading of each block into its token starts.
// KeepsFacts: the block's facts are kept for a query that reads blocks.
template <typename K, rules R, bool KeepsFacts> struct block_scan {
    json_text t;
    int64_t *departure; // noted: where the standard reading first reads otherwise
    K kernel; // with its constants, built once for the walk
    alignas(64) unsigned char tail[BLOCK];

    // What one block leaves for the next.
    uint64_t escape = 0;    // bit 0 of the next block is escaped
    uint64_t in_string = 0; // all ones while a string is open
    uint64_t scalar = 0;    // a scalar run reaches the next block
    uint64_t cover = 0;     // bytes of a literal that lie in the next block
    uint64_t stop = 0;      // the byte after a literal, in the next block
    standard_carry more;    // the standard reading's rules
    typename K::utf8_state utf8;
    int64_t digit_run = 0;  // noted: digits of the run that reaches the next block
    canonical_carry canonical; // noted: a number's start in the block's last byte

    int64_t waiting = -1; // a scalar run that goes on in the next block: its start
    int64_t held = -1;    // that run, checked, to be read before the block's tokens
    int64_t anomaly = -1; // the first broken scalar run, from the block just read
    int64_t fault = -1;   // standard: where the rules first break, or -1
    block_facts facts{};  // of the block just read, for queries that read blocks

    block_scan(json_text text, int64_t *noted_departure) : t(text), departure(noted_departure) {}

    // The block at `base`; where the text ends, its last bytes padded with
    // spaces, which change no string and start no token.
    const unsigned char *block_at(int64_t base) {
        if (base + BLOCK <= t.len) return t.data + base;
        return padded_tail(base);
    }

    // Out of line: once per walk, and kept out of the registers of the loop.
    __attribute__((noinline)) const unsigned char *padded_tail(int64_t base) {
        if (base < t.len) kernel.pad(tail, t.data + base, t.len - base);
        else kernel.pad(tail, t.data, 0);
        return tail;
    }

    // The standard reading's first break: blocks are read in order, so the
    // first block with one holds it.
    void note_faults(uint64_t bits, int64_t base) {
        if (bits != 0 && fault < 0) fault = base + __builtin_ctzll(bits);
    }

    // The noted reading's first place where the standard one reads otherwise.
    void note(int64_t pos) {
        if (*departure < 0 || pos < *departure) *departure = pos;
    }
    void note_bits(uint64_t bits, int64_t base) {
        if (bits != 0) note(base + __builtin_ctzll(bits));
    }

    // What the readings other than the lenient one ask of strings: no raw
    // control byte, escapes of the allowed letters, \u with four hex digits
    // (standard), and well-formed UTF-8. The bits where a block breaks it.
    __attribute__((always_inline)) uint64_t string_faults(const unsigned char *bytes, const block_masks &m,
                                                          uint64_t escaped, uint64_t strings) {
        // No branch: the check is cheap, and off the scan's critical path.
        uint64_t found = m.below_space & strings;
        uint64_t escapes = escaped & strings;
        if ((escapes | more.hex) != 0) {
            escape_masks e = kernel.escapes(bytes);
            if constexpr (R == rules::standard) {
                uint64_t u = escapes & e.u;
                uint64_t hex_digits = (u << 1) | (u << 2) | (u << 3) | (u << 4) | more.hex;
                more.hex = (u >> 60) | (u >> 61) | (u >> 62) | (u >> 63);
                found |= (escapes & ~e.standard) | (hex_digits & ~e.hex);
            } else {
                found |= escapes & ~e.alike;
            }
        }
        if (m.high != 0 || utf8.open()) {
            found |= kernel.utf8_faults(bytes, &utf8);
        } else {
            kernel.utf8_ascii(&utf8);
        }
        return found;
    }

    // The noted reading's numbers that the standard reading reads otherwise
    // though the lenient rules hold: those not in canonical text (a lone
    // '-', -0, a leading zero, and runs of 19 digits or more, which may wrap).
    __attribute__((always_inline)) uint64_t number_departures(const unsigned char *bytes, uint64_t number,
                                                              uint64_t starts, const scalar_masks &s) {
        uint64_t digits = s.digit & number;
        uint64_t found = non_canonical_bits(starts, digits, s.minus, kernel.zero(bytes), &canonical);
        int leading = digits == ~uint64_t{0} ? 64 : __builtin_ctzll(~digits);
        if (digit_run + leading > CANONICAL_DIGITS && leading > 0) found |= 1;
        digit_run = (digits >> 63) == 0 ? 0 : (leading == 64 ? digit_run + 64 : __builtin_clzll(~digits));
        return found;
    }

    // Reads the block at `base`: its masks, its token starts, and the scalar
    // rules. In the lenient readings a run that reaches the next block is held
    // back until the next block shows where it ends, and a broken run ends
    // the tokens that can be read.
    __attribute__((always_inline)) uint64_t read_block(int64_t base) {
        const unsigned char *bytes = block_at(base);
        block_masks m = kernel.template classify<R != rules::lenient || KeepsFacts>(bytes);
        uint64_t escaped = escaped_bits(m.backslash, &escape);
        uint64_t quotes = m.quote & ~escaped;
        uint64_t strings = kernel.prefix_xor(quotes) ^ in_string;
        in_string = static_cast<uint64_t>(static_cast<int64_t>(strings) >> 63);
        uint64_t outside = ~strings;
        uint64_t runs = ~(m.ws | m.quote | m.structural) & outside;
        uint64_t run_starts = runs & ~((runs << 1) | scalar);
        uint64_t tokens = (m.structural & outside) | (quotes & strings) | run_starts;

        uint64_t faults = 0; // standard: where this block breaks the rules
        if constexpr (R == rules::standard) faults = string_faults(bytes, m, escaped, strings);
        if constexpr (R == rules::noted) note_bits(string_faults(bytes, m, escaped, strings), base);

        scalar_masks s{0, 0, 0, 0};
        uint64_t pending = runs | cover;
        if constexpr (R == rules::standard) pending |= more.fractions;
        if constexpr (R == rules::noted) pending |= canonical.minus_start | canonical.lead_zero | (digit_run != 0 ? 1 : 0);
        if (pending != 0) {
            s = kernel.scalars(bytes);
            uint64_t lit4 = run_starts & s.lit4, lit5 = run_starts & s.lit5;
            uint64_t literal = cover, after_literal = stop;
            cover = 0;
            stop = 0;
            if ((lit4 | lit5) != 0) {
                literal |= lit4 | (lit4 << 1) | (lit4 << 2) | (lit4 << 3) | lit5 | (lit5 << 1) | (lit5 << 2) |
                           (lit5 << 3) | (lit5 << 4);
                after_literal |= (lit4 << 4) | (lit5 << 5);
                if (((lit4 | lit5) >> 59) != 0) {
                    // A literal in the last five bytes goes on in the next block.
                    cover = (lit4 >> 63) | (lit4 >> 62) | (lit4 >> 61) | (lit5 >> 63) | (lit5 >> 62) |
                            (lit5 >> 61) | (lit5 >> 60);
                    stop = (lit4 >> 60) | (lit5 >> 59);
                }
            }
            uint64_t number = runs & ~literal;
            uint64_t broken = (run_starts & ~(s.digit | s.minus | s.lit4 | s.lit5)) | (literal & ~runs) |
                              (after_literal & runs) | (m.backslash & runs);
            if constexpr (R == rules::standard) {
                // Most blocks hold integers alone, some negative, which the
                // grammar cannot break here (a leading zero shows at the
                // number's start): digits alone, tested first as the most
                // common, or with a '-' that starts its run and a digit after
                // it within the block (one in the last byte leaves the
                // grammar a carry).
                uint64_t digits = s.digit & number, minus = s.minus & number;
                bool integers = number == digits ||
                                (number == (digits | minus) && (minus & ~run_starts) == 0 &&
                                 ((minus << 1) & ~digits) == 0 && (minus >> 63) == 0);
                if (integers && more.fractions == 0) {
                    faults |= broken;
                    more.digit = digits >> 63;
                } else {
                    faults |= broken | number_faults(number, run_starts & number, runs, s.digit, s.minus,
                                                     kernel.numbers(bytes), &more);
                }
            } else {
                broken |= number & ~run_starts & ~s.digit;
                if constexpr (R == rules::noted) {
                    note_bits(number_departures(bytes, number, run_starts & number, s), base);
                }
                if (broken != 0) {
                    // The run is read again from its start.
                    uint64_t starts = run_starts & bits_below(__builtin_ctzll(broken) + 1);
                    anomaly = starts != 0 ? base + highest_bit(starts) : waiting;
                    tokens &= anomaly >= base ? bits_below(static_cast<int>(anomaly - base)) : 0;
                }
            }
        } else {
            stop = 0;
        }
        if constexpr (R != rules::standard) {
            // The run that waited ends here unless it fills the block; it is
            // read first, unless it is the one that broke.
            if (waiting >= 0 && runs != ~uint64_t{0}) {
                if (anomaly != waiting) held = waiting;
                waiting = -1;
            }
            if (anomaly < 0 && (runs >> 63) != 0 && run_starts != 0) {
                int last = highest_bit(run_starts);
                waiting = base + last;
                tokens &= ~(uint64_t{1} << last);
            }
        }
        if constexpr (R == rules::standard) note_faults(faults, base);
        scalar = runs >> 63;
        if constexpr (KeepsFacts) {
            facts = {bytes, base, strings, escaped, m.ws & outside, m.below_space, runs, run_starts, s};
        }
        return tokens;
    }
};

} // namespace walk
