// SPDX-License-Identifier: MIT
// The standard reading's numbers as C values. Written here rather than left
// to strtod, which reads the C locale's decimal point and whose rounding
// differs between C runtimes (Windows' among them).
#pragma once

#include <stdint.h>

// The number whose `n` bytes (JSON's number grammar, checked by the caller)
// are at `number`, as the nearest double (ties to even), whatever the C
// locale; false, with an infinity of its sign, beyond double's range. A
// number too small for the smallest denormal is a zero of its sign.
bool decimal_to_double(const unsigned char *number, int64_t n, double *value);

// Whether the number (as above) is an integer that int64_t holds, fractions
// and exponents allowed (1.0, 1e3 and -0 are integers), and then *value.
bool decimal_to_int64(const unsigned char *number, int64_t n, int64_t *value);
