// SPDX-License-Identifier: MIT
// The standard reading's numbers as C values; see numbers.h. Three ways,
// the first that decides:
//  - a number of at most 19 significant digits whose value and power of
//    ten are both exact doubles is one multiplication or division, rounded
//    once by the processor;
//  - one of at most 19 digits times a power of ten held to 64 bits gives
//    the value within a known error, which decides the rounding unless the
//    value lies that close to a point halfway between two doubles;
//  - any other goes the long way: its digits (as many as decide the
//    rounding) are halved and doubled in decimal until they lie in
//    [1/2, 1), which gives the binary exponent, then doubled 53 times or
//    fewer into the significand, whose rounding the digits past it decide
//    exactly.
#include "json/numbers.h"

#include <string.h>

namespace {

// Exponents beyond this make every number 0 or infinity; clamping them
// keeps the arithmetic on exponents within 64 bits.
constexpr int64_t EXPONENT_CLAMP = 1000000000;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A number's decimal parts: its digits from the first nonzero one to the
// last (the point among them skipped), read as 0.d1d2d3... times
// 10^point10.
struct decimal_parts {
    bool negative;
    const unsigned char *text;
    int64_t first;   // the first nonzero digit, or the mantissa's end when there is none
    int64_t last;    // the last nonzero digit
    int64_t count;   // significant digits, from first to last
    int64_t point10; // the power of ten of the point before the first digit
};

decimal_parts read_decimal(const unsigned char *number, int64_t n) {
    decimal_parts d{number[0] == '-', number, 0, -1, 0, 0};
    int64_t at = d.negative ? 1 : 0;
    int64_t integer_digits = 0; // before the point, from the first nonzero one
    int64_t leading_zeros = 0;  // of the fraction, before its first nonzero digit
    bool in_fraction = false, seen_nonzero = false;
    for (; at < n && number[at] != 'e' && number[at] != 'E'; at++) {
        unsigned char c = number[at];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        if (c != '0' && !seen_nonzero) {
            seen_nonzero = true;
            d.first = at;
        }
        if (seen_nonzero) {
            d.count += 1;
            if (!in_fraction) integer_digits++;
            if (c != '0') d.last = at;
        } else if (in_fraction) {
            leading_zeros++;
        }
    }
    if (!seen_nonzero) {
        d.first = at;
        return d;
    }
    // Trailing zeros are no digits of the significand; the point stays.
    for (int64_t i = d.last + 1; i < at; i++) d.count -= is_digit(number[i]) ? 1 : 0;
    int64_t exponent = 0;
    if (at < n) {
        at++; // 'e'
        bool exponent_negative = number[at] == '-';
        if (number[at] == '+' || number[at] == '-') at++;
        for (; at < n; at++) {
            if (exponent < EXPONENT_CLAMP) exponent = exponent * 10 + (number[at] - '0');
        }
        if (exponent > EXPONENT_CLAMP) exponent = EXPONENT_CLAMP;
        if (exponent_negative) exponent = -exponent;
    }
    d.point10 = (integer_digits > 0 ? integer_digits : -leading_zeros) + exponent;
    return d;
}

// Calls take(digit) for each significant digit, the first `limit` at most.
template <typename Take> void each_digit(const decimal_parts &d, int64_t limit, Take take) {
    for (int64_t at = d.first; at <= d.last && limit > 0; at++) {
        if (d.text[at] == '.') continue;
        take(d.text[at] - '0');
        limit--;
    }
}

double from_bits(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr uint64_t SIGN_BIT = uint64_t{1} << 63;
constexpr uint64_t INFINITY_BITS = uint64_t{0x7FF} << 52;
constexpr int SIGNIFICAND_BITS = 53;
constexpr uint64_t LARGEST_EXACT_INTEGER = uint64_t{1} << SIGNIFICAND_BITS;
constexpr int MIN_EXPONENT = -1021; // of the least normal double, 2^-1022 = 0.5 * 2^-1021

// The bits of the normal double significand * 2^exponent, the significand
// in [2^52, 2^53]: 2^53, rounded up, carries into the exponent's bits, up
// to infinity's.
uint64_t normal_bits(uint64_t significand, int64_t exponent) {
    int64_t biased = exponent + 52 + 1023;
    if (biased >= 2047) return INFINITY_BITS;
    return (static_cast<uint64_t>(biased) << 52) + (significand - LARGEST_EXACT_INTEGER / 2);
}

// ---- The fast path ------------------------------------------------------------------
// Powers of ten that doubles hold exactly.
constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int64_t LARGEST_EXACT_POWER = 22;

// The significand of a number of at most 19 significant digits.
uint64_t small_significand(const decimal_parts &d) {
    uint64_t significand = 0;
    each_digit(d, d.count, [&](int digit) { significand = significand * 10 + static_cast<uint64_t>(digit); });
    return significand;
}

// w * 10^power when w and the power of ten are exact doubles: then the one
// operation rounds correctly. False when they are not.
bool exact_quotient_or_product(uint64_t w, int64_t power, double *value) {
    // A power past the exact ones may move into w while it stays exact.
    for (; power > LARGEST_EXACT_POWER && w <= LARGEST_EXACT_INTEGER / 10; power--) w *= 10;
    if (w > LARGEST_EXACT_INTEGER || power < -LARGEST_EXACT_POWER || power > LARGEST_EXACT_POWER) return false;
    auto exact = static_cast<double>(w);
    *value = power >= 0 ? exact * EXACT_POWERS[power] : exact / EXACT_POWERS[-power];
    return true;
}

// ---- Within a known error ----------------------------------------------------------------
// The powers of ten this way takes: beyond them the value is 0 or infinity,
// and the long way tells which.
constexpr int LEAST_POWER = -350;
constexpr int GREATEST_POWER = 310;

// An unsigned integer of 32-bit limbs, least significant first, for
// making the table of powers of five when the library is compiled.
struct wide_integer {
    static constexpr int LIMBS = 32;
    uint32_t limb[LIMBS] = {};

    constexpr int bit_length() const {
        for (int i = LIMBS - 1; i >= 0; i--) {
            if (limb[i] != 0) return i * 32 + 32 - __builtin_clz(limb[i]);
        }
        return 0;
    }
    constexpr bool bit(int at) const { return ((limb[at / 32] >> (at % 32)) & 1) != 0; }
    // The 64 bits from the highest set one down, zeros past the lowest.
    constexpr uint64_t top_bits() const {
        uint64_t top = 0;
        for (int at = bit_length() - 1, n = 0; n < 64; n++, at--) top = (top << 1) | (at >= 0 && bit(at) ? 1 : 0);
        return top;
    }
    constexpr void times_five() {
        uint64_t carry = 0;
        for (uint32_t &l : limb) {
            uint64_t n = uint64_t{l} * 5 + carry;
            l = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    constexpr void divided_by_five() {
        uint64_t remainder = 0;
        for (int i = LIMBS - 1; i >= 0; i--) {
            uint64_t n = (remainder << 32) | limb[i];
            limb[i] = static_cast<uint32_t>(n / 5);
            remainder = n % 5;
        }
    }
};

// For each power of ten 10^q, the 64 bits of 5^q from its highest set one,
// rounded down: 5^q * 2^shift[q] lies in [significand[q], significand[q] + 1).
struct power_of_five_table {
    uint64_t significand[GREATEST_POWER - LEAST_POWER + 1];
    int16_t shift[GREATEST_POWER - LEAST_POWER + 1];

    constexpr power_of_five_table() : significand(), shift() {
        wide_integer power;
        power.limb[0] = 1;
        for (int q = 0; q <= GREATEST_POWER; q++) {
            set(q, power, 0);
            power.times_five();
        }
        // 2^960 / 5^n rounded down keeps more than 64 bits for every n here;
        // dividing the rounded quotient again rounds the same.
        constexpr int SCALE = 960;
        wide_integer inverse;
        inverse.limb[SCALE / 32] = uint32_t{1} << (SCALE % 32);
        for (int q = -1; q >= LEAST_POWER; q--) {
            inverse.divided_by_five();
            set(q, inverse, SCALE);
        }
    }

    // `scaled` is 5^q * 2^scale rounded down.
    constexpr void set(int q, const wide_integer &scaled, int scale) {
        significand[q - LEAST_POWER] = scaled.top_bits();
        shift[q - LEAST_POWER] = static_cast<int16_t>(scale + 64 - scaled.bit_length());
    }
};

inline constexpr power_of_five_table POWERS_OF_FIVE;

// The bits of the double nearest to w * 10^power (w of at most 19 digits,
// power within the table) when the product within its error decides the
// rounding and is a normal double; false when it does not.
bool rounded_product_bits(uint64_t w, int64_t power, uint64_t *bits) {
    if (power < LEAST_POWER || power > GREATEST_POWER) return false;
    int leading = __builtin_clzll(w);
    uint64_t normalized = w << leading;
    uint64_t five = POWERS_OF_FIVE.significand[power - LEAST_POWER];
    // w * 10^power * 2^(shift + leading - power) lies in [product, product + normalized).
    unsigned __int128 product = static_cast<unsigned __int128>(normalized) * five;
    int top = (product >> 127) != 0 ? 127 : 126;
    int below = top - 52; // the bits under the significand's 53
    auto significand = static_cast<uint64_t>(product >> below);
    unsigned __int128 rest = product & ((static_cast<unsigned __int128>(1) << below) - 1);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (below - 1);
    if (rest > half) significand += 1;
    else if (rest + normalized > half) return false; // the error reaches the halfway point
    int64_t exponent = below + power - leading - POWERS_OF_FIVE.shift[power - LEAST_POWER];
    if (exponent < MIN_EXPONENT - SIGNIFICAND_BITS) return false; // a denormal rounds at another bit
    *bits = normal_bits(significand, exponent);
    return true;
}

// ---- The long way -------------------------------------------------------------------
// No double's rounding needs more significant digits than these (a point
// halfway between two denormals has 767 of them); the digits past them
// only say whether anything nonzero follows.
constexpr int DIGIT_CAPACITY = 800;
// The most bits a digit times 2^k and a carry hold in 64 bits.
constexpr int LARGEST_SHIFT = 60;

// A positive decimal 0.d0d1d2... times 10^point, digits 0-9 (d0 nonzero,
// the last nonzero), and whether nonzero digits were cut off after them.
struct decimal {
    unsigned char digits[DIGIT_CAPACITY];
    int count;
    int64_t point;
    bool truncated;
};

void drop_trailing_zeros(decimal *d) {
    while (d->count > 0 && d->digits[d->count - 1] == 0) d->count--;
}

// Halves the decimal `shift` times, by long division.
void halve(decimal *d, int shift) {
    const uint64_t mask = (uint64_t{1} << shift) - 1;
    int read = 0, written = 0;
    uint64_t remainder = 0;
    // The digits that make the first of the quotient; zeros past the
    // last, for a decimal smaller than 2^shift.
    while ((remainder >> shift) == 0) {
        remainder = remainder * 10 + (read < d->count ? d->digits[read] : 0);
        read++;
    }
    d->point -= read - 1;
    for (; read < d->count; read++) {
        d->digits[written++] = static_cast<unsigned char>(remainder >> shift);
        remainder = (remainder & mask) * 10 + d->digits[read];
    }
    for (; remainder != 0; remainder = (remainder & mask) * 10) {
        if (written == DIGIT_CAPACITY) {
            d->truncated = true;
            break;
        }
        d->digits[written++] = static_cast<unsigned char>(remainder >> shift);
    }
    d->count = written;
    drop_trailing_zeros(d);
}

// Doubles the decimal `shift` times, from its last digit up.
void double_up(decimal *d, int shift) {
    unsigned char reversed[DIGIT_CAPACITY + 20]; // the product's digits, last first
    int made = 0;
    uint64_t carry = 0;
    for (int i = d->count - 1; i >= 0; i--) {
        uint64_t n = (static_cast<uint64_t>(d->digits[i]) << shift) + carry;
        reversed[made++] = static_cast<unsigned char>(n % 10);
        carry = n / 10;
    }
    for (; carry != 0; carry /= 10) reversed[made++] = static_cast<unsigned char>(carry % 10);
    d->point += made - d->count;
    int kept = made < DIGIT_CAPACITY ? made : DIGIT_CAPACITY;
    for (int i = 0; i < made; i++) {
        unsigned char digit = reversed[made - 1 - i];
        if (i < kept) d->digits[i] = digit;
        else if (digit != 0) d->truncated = true;
    }
    d->count = kept;
    drop_trailing_zeros(d);
}

// The most bits by which a decimal of `digits` integer digits (or with
// `digits` zeros after its point) may be halved (or doubled) without
// passing 1: floor(digits * log2(10)), from below.
int shift_within(int64_t digits) {
    int64_t bits = digits * 3321928 / 1000000;
    return bits < LARGEST_SHIFT ? static_cast<int>(bits) : LARGEST_SHIFT;
}

// The integer part of a decimal below 2^54, rounded by its fraction, ties
// to even.
uint64_t rounded_integer(const decimal &d) {
    uint64_t integer = 0;
    for (int64_t i = 0; i < d.point; i++) integer = integer * 10 + (i < d.count ? d.digits[i] : 0);
    if (d.point >= d.count) return integer; // a fraction only past the kept digits: below 1/2
    unsigned char next = d.digits[d.point];
    bool past_half = next > 5 || (next == 5 && (d.point + 1 < d.count || d.truncated));
    bool half = next == 5 && d.point + 1 == d.count && !d.truncated;
    return integer + ((past_half || (half && (integer & 1) != 0)) ? 1 : 0);
}

// The bits of the double nearest to the decimal, without its sign.
uint64_t nearest_double_bits(const decimal_parts &parts) {
    decimal d;
    d.count = 0;
    d.point = parts.point10;
    d.truncated = parts.count > DIGIT_CAPACITY;
    each_digit(parts, DIGIT_CAPACITY, [&](int digit) { d.digits[d.count++] = static_cast<unsigned char>(digit); });
    // Into [1/2, 1), times 2^exponent.
    int64_t exponent = 0;
    while (d.point > 0) {
        int shift = d.point > 1 ? shift_within(d.point - 1) : 1;
        halve(&d, shift);
        exponent += shift;
    }
    while (d.point < 0 || (d.point == 0 && d.digits[0] < 5)) {
        int shift = d.point < 0 ? shift_within(-d.point) : 1;
        double_up(&d, shift);
        exponent -= shift;
    }
    // A denormal has fewer significant bits, the fewer the smaller it is.
    int64_t bits = SIGNIFICAND_BITS;
    if (exponent < MIN_EXPONENT) bits -= MIN_EXPONENT - exponent;
    if (bits < 0) return 0; // below half the least denormal
    if (bits > 0) double_up(&d, static_cast<int>(bits));
    uint64_t significand = rounded_integer(d);
    if (bits < SIGNIFICAND_BITS) return significand; // a denormal, or rounded up to the least normal
    return normal_bits(significand, exponent - SIGNIFICAND_BITS);
}

} // namespace

bool decimal_to_double(const unsigned char *number, int64_t n, double *value) {
    decimal_parts d = read_decimal(number, n);
    uint64_t sign = d.negative ? SIGN_BIT : 0;
    uint64_t bits;
    if (d.count == 0 || d.point10 < -324) {
        bits = 0; // below 10^-324, less than half the least denormal
    } else if (d.point10 > 310) {
        bits = INFINITY_BITS; // at least 10^309
    } else if (d.count > 19) {
        bits = nearest_double_bits(d);
    } else {
        uint64_t w = small_significand(d);
        int64_t power = d.point10 - d.count;
        if (exact_quotient_or_product(w, power, value)) {
            if (d.negative) *value = -*value;
            return true;
        }
        if (!rounded_product_bits(w, power, &bits)) bits = nearest_double_bits(d);
    }
    *value = from_bits(sign | bits);
    return bits != INFINITY_BITS;
}

bool decimal_to_int64(const unsigned char *number, int64_t n, int64_t *value) {
    decimal_parts d = read_decimal(number, n);
    if (d.count == 0) {
        *value = 0;
        return true;
    }
    // An integer has no significant digit after the point; int64_t's have 19 at most.
    if (d.point10 < d.count || d.point10 > 19) return false;
    uint64_t magnitude = small_significand(d);
    for (int64_t i = d.count; i < d.point10; i++) magnitude *= 10; // below 10^19: no wrap
    const uint64_t limit = d.negative ? SIGN_BIT : SIGN_BIT - 1;
    if (magnitude > limit) return false;
    *value = d.negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
