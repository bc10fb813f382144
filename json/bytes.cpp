// SPDX-License-Identifier: MIT
// Small reads of the text that every part of the engine shares: scans that
// find a run's end many bytes at a time, and what a value's first bytes say.
#include "json/engine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

// A null record, null data or a length of zero or less all become an empty view over a non-null
// pointer. Otherwise the view borrows the record's bytes, which must outlive it.
json_text text_of(const rt_string *s) {
    if (s == nullptr || s->data == nullptr || s->len <= 0) return {reinterpret_cast<const unsigned char *>(""), 0};
    return {reinterpret_cast<const unsigned char *>(s->data), s->len};
}

int64_t find_non_ws_run(const unsigned char *data, int64_t len, int64_t pos) {
    // Most runs are empty or a few bytes long; indentation runs are longer.
    while (pos < len && is_ws(data[pos])) {
        pos++;
#if defined(__SSE2__)
        // The bound keeps each 16-byte load inside the text; a shorter tail goes back to the outer
        // loop, byte by byte.
        while (pos + 16 <= len) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
            __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
            // Bit i stands for byte i. Three spaces before a digit give 0b0111 in the low bits,
            // whose complement has its lowest set bit at 3. Without the 0xFFFF, an all-whitespace
            // block would still leave high bits set and end the run early.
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
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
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
        // In a\"b" the backslash at 1 moves reading to 3, so the quote at 4 is returned. A final
        // backslash leaves pos at len + 1, which both loops and the return test tolerate.
        pos += 2; // a backslash and the byte after it
    }
}

int64_t kind_at(json_text t, int64_t pos) {
    if (pos >= t.len) return KIND_NULL;
    unsigned char c = t.data[pos];
    if (c == '[') return KIND_ARRAY;
    if (c == '{') return KIND_OBJECT;
    if (c == '"') return KIND_STRING;
    if (c == '-' || is_digit(c)) return KIND_NUMBER;
    if (c == 't' || c == 'f') return KIND_BOOL;
    return KIND_NULL;
}

// The byte at pos is read unchecked, so pos must be below the length. A fraction or exponent is
// left out: 1.5 ends after the 1.
int64_t number_end(json_text t, int64_t pos) {
    int64_t q = t.data[pos] == '-' ? pos + 1 : pos;
    while (q < t.len && is_digit(t.data[q])) q++;
    return q;
}

int64_t number_value(json_text t, int64_t pos, int64_t end) {
    bool negative = t.data[pos] == '-';
    // Unsigned arithmetic wraps on overflow, where signed would be undefined. A lone '-' gives 0.
    uint64_t value = 0;
    for (int64_t q = negative ? pos + 1 : pos; q < end; q++) value = value * 10 + (t.data[q] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

bool canonical_number(const unsigned char *run, int64_t n) {
    int64_t first = n > 0 && run[0] == '-' ? 1 : 0;
    int64_t digits = n - first;
    // Rejecting zero digits here also guarantees that run[first] exists below.
    if (digits == 0 || digits > CANONICAL_DIGITS) return false;
    for (int64_t i = first; i < n; i++) {
        if (!is_digit(run[i])) return false;
    }
    // 0 passes; -0 and 07 do not.
    if (run[first] == '0') return digits == 1 && first == 0;
    return true;
}

bool open_stack::keep(uint64_t word, int64_t depth_reached) {
    // Depth 64 goes to word 0 and 1024 to word 15; 1088 gives 16, the initial capacity, and
    // doubles it.
    int64_t at = depth_reached / 64 - 1;
    if (at == capacity) {
        int64_t grown_capacity = capacity * 2;
        size_t bytes = static_cast<size_t>(grown_capacity) * sizeof(uint64_t);
        uint64_t *grown;
        // The inline array is not a heap block, so the first growth copies it instead of resizing.
        if (words == inline_words) {
            grown = static_cast<uint64_t *>(heap_alloc(bytes));
            if (grown != nullptr) memcpy(grown, inline_words, sizeof inline_words);
        } else {
            grown = static_cast<uint64_t *>(heap_resize(words, bytes));
        }
        if (grown == nullptr) return false;
        words = grown;
        capacity = grown_capacity;
    }
    words[at] = word;
    return true;
}
