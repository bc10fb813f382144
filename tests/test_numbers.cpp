// SPDX-License-Identifier: MIT
// The standard reading's numbers as C values (json/numbers.h): hard cases
// of rounding, points halfway between doubles and just off them, random
// numbers against glibc's strtod_l in the "C" locale (correctly rounded:
// a test oracle only), and the integers int64_t holds.
#include <gtest/gtest.h>

#include <float.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/numbers.h"

namespace {

uint64_t bits_of(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The number's bytes in a buffer of exactly their size, so that the
// sanitizer build catches a read past them.
std::unique_ptr<unsigned char[]> exact_copy(const std::string &number) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[number.size()]);
    memcpy(bytes.get(), number.data(), number.size());
    return bytes;
}

struct conversion {
    double value;
    bool in_range;
};

conversion to_double(const std::string &number) {
    conversion got{};
    got.in_range = decimal_to_double(exact_copy(number).get(), static_cast<int64_t>(number.size()), &got.value);
    return got;
}

// Checks the value bit for bit (a zero's sign too) and the range flag,
// reporting the first few numbers that differ.
void expect_nearest(const std::string &number, double expected, int *failures) {
    conversion got = to_double(number);
    bool in_range = !isinf(expected);
    if ((bits_of(got.value) != bits_of(expected) || got.in_range != in_range) && (*failures)++ < 10) {
        ADD_FAILURE() << number << ": " << got.value << " (" << std::hexfloat << got.value << std::defaultfloat
                      << ", in range " << got.in_range << ") where " << std::hexfloat << expected;
    }
}

TEST(Numbers, HardCases) {
    const std::string zeros(400, '0');
    const struct {
        std::string number;
        double value;
    } cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"-0.0e+7", -0.0},
        {"0e999999999999999999999", 0.0},
        {"1", 1.0},
        {"-1.5", -1.5},
        {"0.1", 0.1},
        {"0.3", 0.3},
        {"1e23", 1e23},
        {"8.98846567431158e307", 8.98846567431158e307},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // Ties and near-ties at 2^53.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        {"9007199254740993.000000000000000000000000001", 9007199254740994.0},
        {"9007199254740992.999999999999999999999999999", 9007199254740992.0},
        {"9007199254740993." + zeros + zeros + zeros + "1", 9007199254740994.0},
        {"18014398509481985", 18014398509481984.0},
        // The largest double and past it.
        {"1.7976931348623157e308", DBL_MAX},
        {"1.7976931348623158e308", DBL_MAX},
        {"1.7976931348623159e308", INFINITY},
        {"-1.8e308", -INFINITY},
        {"1e309", INFINITY},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1e99999999999999999999", INFINITY},
        // The least normal, denormals, and below the least denormal.
        {"2.2250738585072014e-308", 0x1p-1022},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"4.9406564584124654e-324", 0x1p-1074},
        {"3e-324", 0x1p-1074},
        {"2.4703282292062328e-324", 0x1p-1074},
        {"2.4703282292062327e-324", 0.0},
        {"1e-324", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-99999999999999999999", 0.0},
        {"4.4501477170144023e-308", 4.4501477170144023e-308},
        {"4.4501477170144028e-308", 0x1p-1021},
        // Digits far from the point, and exponents with leading zeros.
        {"0." + zeros + "1e401", 1.0},
        {"1" + zeros + "e-400", 1.0},
        {"1" + zeros + zeros + zeros + "e-1200", 1.0},
        {"0.5" + zeros + zeros + "1", 0.5},
        {"1e0000000000000000000000000001", 10.0},
        {"1E+2", 100.0},
        {"12.5e-1", 1.25},
    };
    int failures = 0;
    for (const auto &c : cases) expect_nearest(c.number, c.value, &failures);
    EXPECT_EQ(failures, 0);
}

// The exact decimal of odd * 2^exponent, from a product in base 10^9
// (2^-k is 5^k / 10^k): its digits, the last nonzero, and the power of ten
// of the last.
struct exact_decimal {
    std::string digits;
    int power;

    std::string number() const { return digits + "e" + std::to_string(power); }
};

exact_decimal exact_decimal_of(uint64_t odd, int exponent) {
    const uint64_t base = 1000000000;
    std::vector<uint64_t> limbs; // least significant first
    for (uint64_t n = odd; n != 0; n /= base) limbs.push_back(n % base);
    for (int left = exponent >= 0 ? exponent : -exponent; left > 0; left -= 12) {
        uint64_t factor = 1;
        for (int i = 0; i < 12 && i < left; i++) factor *= exponent >= 0 ? 2 : 5;
        uint64_t carry = 0;
        for (uint64_t &limb : limbs) {
            uint64_t n = limb * factor + carry;
            limb = n % base;
            carry = n / base;
        }
        for (; carry != 0; carry /= base) limbs.push_back(carry % base);
    }
    std::string digits = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string limb = std::to_string(limbs[i]);
        digits += std::string(9 - limb.size(), '0') + limb;
    }
    int power = exponent >= 0 ? 0 : exponent;
    for (; digits.size() > 1 && digits.back() == '0'; power++) digits.pop_back();
    return {digits, power};
}

// Halfway points between doubles of every magnitude, from denormals to the
// largest: ties go to the even significand; a digit more, up, also past
// the hundreds of digits that decide the rounding; a little less, down.
TEST(Numbers, HalfwayPoints) {
    std::mt19937_64 rng(53);
    std::vector<double> lows = {0.0, 0x1p-1074, 0x1p-1023,   0x0.fffffffffffffp-1022, 0x1p-1022,
                                1.0, 0x1p53,    DBL_MAX / 2, 0x1.ffffffffffffep+1023, DBL_MAX};
    for (int i = 0; i < 3000; i++) {
        uint64_t bits = rng() & ~(uint64_t{1} << 63);
        double low;
        memcpy(&low, &bits, sizeof low);
        if (isfinite(low)) lows.push_back(low);
    }
    int failures = 0;
    for (double low : lows) {
        // low = significand * 2^exponent; the point halfway up is
        // (2 * significand + 1) * 2^(exponent - 1).
        uint64_t field = bits_of(low) >> 52, fraction = bits_of(low) & ((uint64_t{1} << 52) - 1);
        uint64_t significand = field == 0 ? fraction : fraction | (uint64_t{1} << 52);
        int exponent = field == 0 ? -1074 : static_cast<int>(field) - 1075;
        exact_decimal half = exact_decimal_of(2 * significand + 1, exponent - 1);
        double high = nextafter(low, INFINITY); // infinity above the largest
        double even = (significand & 1) == 0 ? low : high;
        expect_nearest(half.number(), even, &failures);
        expect_nearest("-" + half.number(), -even, &failures);
        expect_nearest(exact_decimal{half.digits + "0000001", half.power - 7}.number(), high, &failures);
        expect_nearest(exact_decimal{half.digits + std::string(900, '0') + "1", half.power - 901}.number(), high,
                       &failures);
        exact_decimal less = half;
        less.digits.back() = static_cast<char>(less.digits.back() - 1);
        expect_nearest(exact_decimal{less.digits + "999999", less.power - 6}.number(), low, &failures);
    }
    EXPECT_EQ(failures, 0);
}

// The cases below hold the conversion to glibc's strtod_l.
#if defined(__GLIBC__)

// glibc's reading, which rounds correctly whatever the number of digits.
double oracle(const std::string &number) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(number.c_str(), nullptr, c_locale);
}

// Points halfway between doubles that 19 digits or fewer write exactly
// (an odd 54-bit integer times 2^-3 to 2^9), and their neighbours one unit
// of the last digit away, which lie closer to the halfway point than a
// product within 64 bits can tell.
TEST(Numbers, TiesOfFewDigits) {
    std::mt19937_64 rng(54);
    int failures = 0;
    for (int i = 0; i < 20000; i++) {
        uint64_t odd = (rng() >> 10) | (uint64_t{1} << 53) | 1;
        exact_decimal tie = exact_decimal_of(odd, static_cast<int>(rng() % 13) - 3);
        expect_nearest(tie.number(), oracle(tie.number()), &failures);
        for (int step : {-1, 1}) {
            exact_decimal near = tie;
            char &last = near.digits.back();
            bool turn = (last == '9' && step > 0) || (last == '0' && step < 0);
            last = static_cast<char>(last + (turn ? -step : step));
            expect_nearest(near.number(), oracle(near.number()), &failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

// Random digit strings of every length with every exponent, and random
// doubles written with every number of digits, against strtod_l.
TEST(Numbers, RandomNumbersAgainstStrtod) {
    std::mt19937_64 rng(64);
    auto digits = [&](size_t n, bool first_nonzero) {
        std::string s;
        for (size_t i = 0; i < n; i++)
            s += static_cast<char>('0' + (i == 0 && first_nonzero ? 1 + rng() % 9 : rng() % 10));
        return s;
    };
    int failures = 0;
    for (int i = 0; i < 60000; i++) {
        std::string number = rng() % 2 ? "-" : "";
        size_t length = rng() % 8 == 0 ? 20 + rng() % 800 : 1 + rng() % 20;
        if (rng() % 3 == 0) {
            number += "0." + std::string(rng() % 30, '0') + digits(length, true);
        } else {
            number += digits(length, true);
            if (rng() % 2) number += "." + digits(1 + rng() % 20, false);
        }
        if (rng() % 4 != 0) {
            number += rng() % 2 ? "e" : "E";
            number += rng() % 3 == 0 ? "+" : rng() % 2 ? "-" : "";
            number += std::to_string(rng() % 360);
        }
        expect_nearest(number, oracle(number), &failures);
    }
    for (int i = 0; i < 60000; i++) {
        uint64_t bits = rng();
        double value;
        memcpy(&value, &bits, sizeof value);
        if (!isfinite(value)) continue;
        char text[64];
        snprintf(text, sizeof text, "%.*e", static_cast<int>(rng() % 20), value);
        expect_nearest(text, oracle(text), &failures);
    }
    EXPECT_EQ(failures, 0);
}

#endif

TEST(Numbers, Int64) {
    const struct {
        std::string number;
        bool holds;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"-0.0e5", true, 0},
        {"1.0", true, 1},
        {"1E+2", true, 100},
        {"1e3", true, 1000},
        {"1.5e1", true, 15},
        {"12300e-2", true, 123},
        {"0.000e9", true, 0},
        {"1e18", true, 1000000000000000000},
        {"-42", true, -42},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775807.000", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-922337203685477580.8e1", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"1e19", false, 0},
        {"18446744073709551616", false, 0},
        {"1e400", false, 0},
        {"0.5", false, 0},
        {"1.25e1", false, 0},
        {"-1e-1", false, 0},
        {"1e-400", false, 0},
        {"100000000000000000000000e-4", false, 0},
        {"10000000000000000000000e-4", true, 1000000000000000000},
    };
    for (const auto &c : cases) {
        int64_t value = -7;
        bool holds = decimal_to_int64(exact_copy(c.number).get(), static_cast<int64_t>(c.number.size()), &value);
        EXPECT_EQ(holds, c.holds) << c.number;
        if (c.holds) {
            EXPECT_EQ(value, c.value) << c.number;
        }
    }
}

} // namespace
