// Byte scans of the streaming engine, many bytes at a time. Each gives
// exactly what its byte-by-byte counterpart in parser.cpp gives.
#include "json/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

int64_t find_non_ws_run(const unsigned char *data, int64_t len, int64_t pos) {
    // Most runs are empty or a few bytes long; indentation runs are longer.
    while (pos < len && is_ws(data[pos])) {
        pos++;
#if defined(__SSE2__)
        while (pos + 16 <= len) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
            __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
            unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFF;
            if (other != 0) return pos + __builtin_ctz(other);
            pos += 16;
        }
#endif
    }
    return pos;
}

int64_t find_string_end(const unsigned char *data, int64_t len, int64_t pos) {
    for (;;) {
#if defined(__SSE2__)
        while (pos + 16 <= len) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (mask != 0) {
                pos += __builtin_ctz(mask);
                break;
            }
            pos += 16;
        }
#endif
        while (pos < len && data[pos] != '"' && data[pos] != '\\') pos++;
        if (pos >= len || data[pos] == '"') return pos;
        pos += 2; // a backslash and the byte after it
    }
}


namespace {

// Bytes a string body cannot be copied through unchanged with: the escape
// introducer and the bytes that are written escaped or dropped.
inline bool needs_care(unsigned char c) {
    return c == '\\' || c == '"' || c == '\t' || c == '\n' || c == '\r' || c == 0;
}

} // namespace

int64_t find_plain_string_end(const unsigned char *data, int64_t len, int64_t pos) {
#if defined(__SSE2__)
    while (pos + 16 <= len) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
        __m128i care = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(care));
        if (mask != 0) {
            pos += __builtin_ctz(mask);
            return data[pos] == '"' ? pos : -1;
        }
        pos += 16;
    }
#endif
    while (pos < len && !needs_care(data[pos])) pos++;
    return pos < len && data[pos] == '"' ? pos : -1;
}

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
