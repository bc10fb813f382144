// Byte scans of the streaming engine, many bytes at a time. Each gives
// exactly what its byte-by-byte counterpart in parser.cpp gives.
#include "json/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

int64_t find_non_ws(const unsigned char *data, int64_t len, int64_t pos) {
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
