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
//    scan notes it and the walk, which needs no hand-over, answers so at
//    its end.
//  - noted: the lenient reading, noting the first place where the standard
//    reading would read otherwise.
#pragma once

#include "json/blocks.h"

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
    uint64_t lead_zero = 0;    // ... on a 0 that starts an integer part (the noted reading)
    uint64_t fraction = 0;     // a run of fraction digits goes on
    uint64_t exponent_digits = 0;
    uint64_t fractions = 0;    // any but `digit` and `lead_zero` is: what goes beyond an integer's digits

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

} // namespace walk
