// SPDX-License-Identifier: MIT
// The values of the kernels' constants, in a translation unit of their own so
// that no walk sees them (json/kernel_constants.h says why).
#include "json/kernel_constants.h"

namespace {

// Evaluated at compile time, as table() is, so KERNEL_CONSTANTS is constant-initialized and can be
// read even by code that runs before main.
constexpr kernel_constant repeated(unsigned char byte) {
    // The braces zero the bytes first: before C++20 a constexpr function may not hold an
    // uninitialized variable.
    kernel_constant k{};
    for (unsigned char &b : k.bytes) b = byte;
    return k;
}

// A 16-byte table, its halves' entry 0 in their low bytes, once per 16 bytes.
constexpr kernel_constant table(const uint64_t (&halves)[2]) {
    kernel_constant k{};
    // Entry i % 16 comes from half 0 for 0 to 7 and half 1 for 8 to 15, and the cast keeps its low
    // byte. For CLASS_BY_LOW, i = 25 gives entry 9: half 1 shifted right by 8, so 0x10, the TAB
    // class.
    for (int i = 0; i < 64; i++) k.bytes[i] = static_cast<unsigned char>(halves[(i % 16) / 8] >> (8 * (i % 8)));
    return k;
}

} // namespace

// Designated initializers must keep the order of the struct's fields, and a field left out here
// would silently be all zeros. A span is a range's last byte less its first: lead2_span is 0xDF -
// 0xC2 = 0x1D.
const kernel_constants KERNEL_CONSTANTS = {
    .class_by_low = table(CLASS_BY_LOW),
    .class_by_high = table(CLASS_BY_HIGH),
    .structural_class = repeated(STRUCTURAL_CLASS),
    .ws_class = repeated(WS_CLASS),
    .low_nibble = repeated(0x0F),
    .saturate = repeated(0x7F),
    .bit5 = repeated(0x20),
    .space = repeated(' '),
    .tab = repeated('\t'),
    .lf = repeated('\n'),
    .cr = repeated('\r'),
    .quote = repeated('"'),
    .backslash = repeated('\\'),
    .open_brace = repeated('{'),
    .close_brace = repeated('}'),
    .comma = repeated(','),
    .colon = repeated(':'),
    .digit0 = repeated('0'),
    .nine = repeated(9),
    .minus = repeated('-'),
    .plus = repeated('+'),
    .dot = repeated('.'),
    .lower_t = repeated('t'),
    .lower_n = repeated('n'),
    .lower_f = repeated('f'),
    .lower_e = repeated('e'),
    .lower_a = repeated('a'),
    .five = repeated(5),
    .slash = repeated('/'),
    .lower_b = repeated('b'),
    .lower_r = repeated('r'),
    .lower_u = repeated('u'),
    .nul = repeated(0),
    .below_space_top = repeated(0x1F),
    .by_first_high = table(UTF8_BY_FIRST_HIGH),
    .by_first_low = table(UTF8_BY_FIRST_LOW),
    .by_second_high = table(UTF8_BY_SECOND_HIGH),
    .top_bit = repeated(0x80),
    .not_top = repeated(0x7F),
    .lead2 = repeated(0xC2),
    .lead2_span = repeated(0xDF - 0xC2),
    .lead3 = repeated(0xE0),
    .lead4 = repeated(0xF0),
    .lead4_span = repeated(0xF4 - 0xF0),
    .lead_ed = repeated(0xED),
    .lead_f4 = repeated(0xF4),
    .continuation_span = repeated(0xBF - 0x80),
    .overlong2 = repeated(0xC0),
    .one = repeated(1),
    .past_f4 = repeated(0xF5),
    .byte_bits = table(BYTE_BITS),
};
