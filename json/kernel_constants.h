// SPDX-License-Identifier: MIT
// The wide kernels' constants, 64 bytes each: a byte repeated, or a 16-byte
// table repeated. They lie in memory, defined in kernel_constants.cpp out of
// sight of the walks' translation units, so that the kernels load them where they
// compare: a constant the compiler knows it builds in a register, again in
// every block, and a short walk would build them all before its first block.
#pragma once

#include <stdint.h>

// Structurals and whitespace by two table look-ups, one by each nibble of a
// byte, whose entries' common bits name its class: 0x01 ',', 0x02 ':',
// 0x04 [ ] { }, 0x08 space, 0x10 TAB, LF and CR. Bytes from 0x80 look up
// nothing by their high nibble. Each table is two 64-bit halves, entry 0
// in the low byte.
constexpr uint64_t CLASS_BY_LOW[2] = {0x0000000000000008ULL,  // 0: space
                                      0x0000140104121000ULL}; // 9 TAB, A ':' LF, B [ {, C ',', D ] } CR
constexpr uint64_t CLASS_BY_HIGH[2] = {0x0400040002090010ULL, // 0 controls, 2 ',' space, 3 ':', 5 and 7 brackets
                                       0};
constexpr unsigned char STRUCTURAL_CLASS = 0x07, WS_CLASS = 0x18;

// UTF-8 checked a byte pair at a time by three table look-ups (the earlier
// byte's high and low nibble, the later byte's high nibble), each giving the
// faults the pair may have; a fault is there when all three name it. Bits:
// 0x01 a lead byte not followed by a continuation byte; 0x02 a continuation
// byte after an ASCII one; 0x04 C0 or C1 (overlong two-byte forms); 0x08
// E0 80-9F (overlong three-byte forms); 0x10 ED A0-BF (surrogates); 0x20
// F4 90-BF and F5-FF (past U+10FFFF); 0x40 F0 80-8F (overlong four-byte
// forms) and F5-FF 80-8F; 0x80 two continuation bytes, a fault unless a lead
// two or three bytes back asks for them.
constexpr uint64_t UTF8_BY_FIRST_HIGH[2] = {0x0202020202020202ULL,  // 0-7: 0x02
                                            0x6119010580808080ULL}; // 8-B: 0x80, then C, D, E, F
constexpr uint64_t UTF8_BY_FIRST_LOW[2] = {0xE3E3E3A3838387CFULL,   // 0: 0xCF, 1: 0x87, 2-3: 0x83, 4: 0xA3
                                           0xE3E3F3E3E3E3E3E3ULL};  // D: 0xF3
constexpr uint64_t UTF8_BY_SECOND_HIGH[2] = {0x0101010101010101ULL, // 0-7: 0x01
                                             0x01010101B6B6AECEULL}; // 8, 9, A, B, then C-F: 0x01

// The bit of each byte's place in its 8, for the layers that gather a mask
// by adding (NEON).
constexpr uint64_t BYTE_BITS[2] = {0x8040201008040201ULL, 0x8040201008040201ULL};

struct kernel_constant {
    alignas(64) unsigned char bytes[64];
};

struct kernel_constants {
    // The classes: nibble tables, their bits, and the bytes compared.
    kernel_constant class_by_low, class_by_high, structural_class, ws_class, low_nibble, saturate, bit5;
    kernel_constant space, tab, lf, cr, quote, backslash, open_brace, close_brace, comma, colon;
    // Scalars, escapes and the bytes below a space.
    kernel_constant digit0, nine, minus, plus, dot, lower_t, lower_n, lower_f, lower_e, lower_a, five;
    kernel_constant slash, lower_b, lower_r, lower_u, nul, below_space_top;
    // UTF-8: the pair tables, and the ranges of the byte classes.
    kernel_constant by_first_high, by_first_low, by_second_high, top_bit, not_top;
    kernel_constant lead2, lead2_span, lead3, lead4, lead4_span, lead_ed, lead_f4, continuation_span;
    kernel_constant overlong2, one, past_f4;
    kernel_constant byte_bits;
};

extern const kernel_constants KERNEL_CONSTANTS;
