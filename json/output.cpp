// SPDX-License-Identifier: MIT
// Writers of the compact form, for the tokens the block walk does not copy
// as they stand and for the lenient walk: strings decoded and escaped again,
// numbers in canonical decimal.
#include "json/lexical.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index of the first of n bytes that needs care (lexical.h), or n; 16 at a
// time by compares with the same bytes.
int64_t find_care(const unsigned char *bytes, int64_t n) {
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        __m128i care = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(care));
        if (mask != 0) return i + __builtin_ctz(mask);
    }
#endif
    while (i < n && !needs_care(bytes[i])) i++;
    return i;
}

} // namespace

void write_string_byte(string_builder *out, unsigned char byte) {
    unsigned char compact[2];
    put(out, compact, compact_byte(byte, compact));
}

void write_string(string_builder *out, body_range body) {
    if (!sb_reserve(out, body.len + 2)) return;
    put_char(out, '"');
    int64_t i = 0;
    for (;;) {
        int64_t run = i + find_care(body.data + i, body.len - i);
        put(out, body.data + i, run - i);
        if (run == body.len) break;
        unsigned char byte = body.data[run];
        i = run + 1;
        if (byte == '\\' && i < body.len) byte = unescaped(body.data[i++]);
        write_string_byte(out, byte);
    }
    put_char(out, '"');
}

void write_decoded(string_builder *out, body_range body) {
    for_each_decoded(body, [&](unsigned char byte) {
        if (byte != 0) put_char(out, static_cast<char>(byte));
        return true;
    });
}

void write_integer(string_builder *out, int64_t value) {
    char digits[20];
    int64_t at = 20;
    // The magnitude as unsigned, so that the most negative value has one.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) put_char(out, '-');
    put(out, digits + at, 20 - at);
}

void write_number(string_builder *out, json_text t, int64_t pos, int64_t end) {
    if (canonical_number(t.data + pos, end - pos)) {
        put(out, t.data + pos, end - pos);
    } else {
        write_integer(out, number_value(t, pos, end));
    }
}
