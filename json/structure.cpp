// Skipping values 64 bytes at a time. Each block of the text becomes bit
// masks (whitespace, brackets and separators, quotes, backslashes), from
// which string interiors and token starts follow without a branch per byte.
// The walk over the tokens then checks each against the grammar of
// well-formed JSON with integer numbers. There the lenient reading and the
// strict one agree, so the walk's answer is exact; at the first token where
// they could differ, the walk hands its state to skip_from, which reads on
// byte by byte.
#include <string.h>

#include "json/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int64_t BLOCK = 64;

enum byte_class : unsigned char { SCALAR = 0, SPACE = 1, OPERATOR = 2, QUOTE = 3, BACKSLASH = 4 };

struct class_table {
    unsigned char of[256];
    constexpr class_table() : of() {
        of[' '] = of['\t'] = of['\n'] = of['\r'] = SPACE;
        of['['] = of[']'] = of['{'] = of['}'] = of[','] = of[':'] = OPERATOR;
        of['"'] = QUOTE;
        of['\\'] = BACKSLASH;
    }
};

constexpr class_table CLASSES;

struct block_bits {
    uint64_t space;
    uint64_t op;
    uint64_t quote;
    uint64_t backslash;
};

#if defined(__SSE2__)
inline uint64_t mask16(__m128i v, char c) {
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

block_bits classify(const unsigned char *block) {
    block_bits bits{0, 0, 0, 0};
    for (int part = 0; part < 4; part++) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
        // '[' and ']' are '{' and '}' with bit 5 clear.
        __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        __m128i op = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                               _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
        int shift = 16 * part;
        bits.space |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(space))} << shift;
        bits.op |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(op))} << shift;
        bits.quote |= mask16(v, '"') << shift;
        bits.backslash |= mask16(v, '\\') << shift;
    }
    return bits;
}
#else
block_bits classify(const unsigned char *block) {
    block_bits bits{0, 0, 0, 0};
    for (int i = 0; i < BLOCK; i++) {
        uint64_t bit = uint64_t{1} << i;
        switch (CLASSES.of[block[i]]) {
        case SPACE: bits.space |= bit; break;
        case OPERATOR: bits.op |= bit; break;
        case QUOTE: bits.quote |= bit; break;
        case BACKSLASH: bits.backslash |= bit; break;
        default: break;
        }
    }
    return bits;
}
#endif

// Bits of the bytes that a backslash escapes. `carry` is 1 when the last
// block ended in an escaping backslash, and is updated for the next block.
// A run of backslashes escapes every second byte after its start, so the
// runs are told apart by the parity of their start.
inline uint64_t escaped_bits(uint64_t backslash, uint64_t *carry) {
    if (backslash == 0) {
        uint64_t escaped = *carry;
        *carry = 0;
        return escaped;
    }
    const uint64_t even = 0x5555555555555555ULL;
    backslash &= ~*carry;
    uint64_t follows = (backslash << 1) | *carry;
    uint64_t odd_starts = backslash & ~even & ~follows;
    uint64_t even_runs;
    *carry = __builtin_add_overflow(odd_starts, backslash, &even_runs) ? 1 : 0;
    return (even ^ (even_runs << 1)) & follows;
}

// Bit i set when an odd number of bits at or below i are set.
inline uint64_t prefix_xor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// What the walk expects at the next token.
enum class expect { value, first_item, key, first_key, colon, after_value };

// Where byte-by-byte reading picks up from the walk's state at `pos`.
int64_t hand_over(json_text t, expect state, int64_t pos, open_kinds *open, int64_t floor) {
    switch (state) {
    case expect::value:
    case expect::first_item: return skip_from(t, skip_step::at_value, pos, open, floor);
    case expect::key:
    case expect::first_key: return skip_from(t, skip_step::at_key, pos, open, floor);
    case expect::colon:
        // Any byte there is taken as the ':'.
        return skip_from(t, skip_step::at_value, find_non_ws(t.data, t.len, pos + 1), open, floor);
    case expect::after_value: return skip_from(t, skip_step::after_value, pos, open, floor);
    }
    return -1;
}

// End of a number or literal token at `pos` when the lenient reading takes
// exactly the token's bytes; -1 when it would take more or fewer.
inline int64_t scalar_end(json_text t, int64_t pos) {
    const unsigned char *d = t.data;
    unsigned char c = d[pos];
    int64_t end;
    if (c == '-' || (c >= '0' && c <= '9')) {
        end = pos + 1;
        while (end < t.len && d[end] >= '0' && d[end] <= '9') end++;
    } else if (c == 't' || c == 'n' || c == 'f') {
        end = pos + (c == 'f' ? 5 : 4);
        if (end > t.len) return -1;
        for (int64_t i = pos + 1; i < end; i++) {
            if (CLASSES.of[d[i]] != SCALAR) return -1;
        }
    } else {
        return -1;
    }
    // The token must end there: at a space, an operator or a quote.
    if (end < t.len && (CLASSES.of[d[end]] == SCALAR || CLASSES.of[d[end]] == BACKSLASH)) return -1;
    return end;
}

} // namespace

int64_t skip_value(json_text t, int64_t pos, open_kinds *open) {
    const int64_t floor = open->depth;
    const unsigned char *d = t.data;
    expect state = expect::value;
    uint64_t escape_carry = 0;
    uint64_t string_carry = 0;   // all ones while inside a string
    uint64_t scalar_carry = 0;   // 1 when the last block ended inside a scalar
    int64_t string_start = pos;  // opening quote of the latest string
    expect string_state = state; // and what the walk expected there
    unsigned char tail[BLOCK];

    for (int64_t base = pos; base < t.len; base += BLOCK) {
        const unsigned char *block = d + base;
        if (t.len - base < BLOCK) {
            // Spaces after the end change no string and start no token.
            memset(tail, ' ', BLOCK);
            memcpy(tail, block, static_cast<size_t>(t.len - base));
            block = tail;
        }
        block_bits bits = classify(block);
        uint64_t quotes = bits.quote & ~escaped_bits(bits.backslash, &escape_carry);
        uint64_t in_string = prefix_xor(quotes) ^ string_carry;
        string_carry = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
        uint64_t outside = ~in_string;
        uint64_t scalar = ~(bits.space | bits.op | bits.quote) & outside;
        uint64_t scalar_starts = scalar & ~((scalar << 1) | scalar_carry);
        scalar_carry = scalar >> 63;
        uint64_t tokens = (bits.op & outside) | (quotes & in_string) | scalar_starts;

        for (; tokens != 0; tokens &= tokens - 1) {
            int64_t p = base + __builtin_ctzll(tokens);
            unsigned char c = d[p];
            switch (state) {
            case expect::first_item:
                if (c == ']') {
                    open->pop();
                    if (open->depth == floor) return p + 1;
                    state = expect::after_value;
                    continue;
                }
                [[fallthrough]];
            case expect::value:
                if (c == '"') {
                    if (open->depth == floor) return find_string_end(d, t.len, p + 1) + 1;
                    string_start = p;
                    string_state = state;
                    state = expect::after_value;
                } else if (c == '[' || c == '{') {
                    if (!open->push(c == '{')) return -1;
                    state = c == '[' ? expect::first_item : expect::first_key;
                } else {
                    int64_t end = scalar_end(t, p);
                    if (end < 0) return hand_over(t, state, p, open, floor);
                    if (open->depth == floor) return end;
                    state = expect::after_value;
                }
                continue;
            case expect::first_key:
                if (c == '}') {
                    open->pop();
                    if (open->depth == floor) return p + 1;
                    state = expect::after_value;
                    continue;
                }
                [[fallthrough]];
            case expect::key:
                if (c != '"') return hand_over(t, state, p, open, floor);
                string_start = p;
                string_state = state;
                state = expect::colon;
                continue;
            case expect::colon:
                if (CLASSES.of[c] != OPERATOR) return hand_over(t, state, p, open, floor);
                state = expect::value;
                continue;
            case expect::after_value:
                if (c == ',') {
                    state = open->top_is_object() ? expect::key : expect::value;
                } else if (CLASSES.of[c] == OPERATOR) {
                    // Whatever the byte, it closes the innermost container.
                    open->pop();
                    if (open->depth == floor) return p + 1;
                } else {
                    return hand_over(t, state, p, open, floor);
                }
                continue;
            }
        }
    }
    // The text ended inside a string, or inside open containers.
    if (string_carry != 0) return hand_over(t, string_state, string_start, open, floor);
    return hand_over(t, state, t.len > pos ? t.len : pos, open, floor);
}
