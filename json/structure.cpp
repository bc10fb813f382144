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

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace {

constexpr int64_t BLOCK = 64;

enum byte_class : unsigned char { SCALAR = 0, SPACE = 1, OPERATOR = 2, QUOTE = 3, BACKSLASH = 4 };

struct class_table {
    unsigned char of[256];
    constexpr class_table() : of() {
        mark(" \t\n\r", SPACE);
        mark("[]{},:", OPERATOR);
        mark("\"", QUOTE);
        mark("\\", BACKSLASH);
    }
    constexpr void mark(const char *bytes, byte_class c) {
        for (; *bytes != '\0'; bytes++) of[static_cast<unsigned char>(*bytes)] = c;
    }
};

constexpr class_table CLASSES;

// ---- Tokens of one block ------------------------------------------------------
// What one block leaves for the next: an escaping backslash at its end, a
// string still open, a scalar still running.
struct block_carry {
    uint64_t escape = 0;
    uint64_t string = 0; // all ones while inside a string
    uint64_t scalar = 0;
};

struct block_bits {
    uint64_t space;
    uint64_t op;
    uint64_t quote;
    uint64_t backslash;
};

// Bits of the bytes that a backslash escapes. A run of backslashes escapes
// every second byte after its start, so the runs are told apart by the
// parity of their start.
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

// Token starts of a block: brackets and separators and opening quotes
// outside strings, and the first byte of every other run outside strings.
template <uint64_t (*PrefixXor)(uint64_t)>
inline uint64_t tokens_from(block_bits bits, block_carry *carry) {
    uint64_t quotes = bits.quote & ~escaped_bits(bits.backslash, &carry->escape);
    uint64_t in_string = PrefixXor(quotes) ^ carry->string;
    carry->string = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
    uint64_t outside = ~in_string;
    uint64_t scalar = ~(bits.space | bits.op | bits.quote) & outside;
    uint64_t scalar_starts = scalar & ~((scalar << 1) | carry->scalar);
    carry->scalar = scalar >> 63;
    return (bits.op & outside) | (quotes & in_string) | scalar_starts;
}

using tokens_kernel = uint64_t (*)(const unsigned char *, block_carry *);

#if defined(__x86_64__) || defined(_M_X64)
uint64_t tokens_sse2(const unsigned char *block, block_carry *carry) {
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
        __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
        __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
        int shift = 16 * part;
        bits.space |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(space))} << shift;
        bits.op |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(op))} << shift;
        bits.quote |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(quote))} << shift;
        bits.backslash |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(backslash))} << shift;
    }
    return tokens_from<prefix_xor>(bits, carry);
}

__attribute__((target("pclmul"))) inline uint64_t prefix_xor_clmul(uint64_t x) {
    __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

__attribute__((target("avx2,pclmul"))) uint64_t tokens_avx2(const unsigned char *block, block_carry *carry) {
    block_bits bits{0, 0, 0, 0};
    for (int half = 0; half < 2; half++) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32 * half));
        __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
        __m256i space = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
                                        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
        __m256i op = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{')),
                                                     _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}'))),
                                     _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(',')),
                                                     _mm256_cmpeq_epi8(v, _mm256_set1_epi8(':'))));
        __m256i quote = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'));
        __m256i backslash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'));
        int shift = 32 * half;
        bits.space |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(space))} << shift;
        bits.op |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(op))} << shift;
        bits.quote |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(quote))} << shift;
        bits.backslash |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(backslash))} << shift;
    }
    return tokens_from<prefix_xor_clmul>(bits, carry);
}

__attribute__((target("avx512f,avx512bw,pclmul"))) uint64_t tokens_avx512(const unsigned char *block,
                                                                          block_carry *carry) {
    __m512i v = _mm512_loadu_si512(block);
    __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
    block_bits bits;
    bits.space = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\t')) |
                 _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
    bits.op = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{')) |
              _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}')) |
              _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(',')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(':'));
    bits.quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    bits.backslash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
    return tokens_from<prefix_xor_clmul>(bits, carry);
}

// The kernels this processor and its operating system can run, narrowest
// first, read from cpuid and xgetbv directly, so that nothing needs setting
// up at load.
int usable_kernels(tokens_kernel *kernels) {
    int count = 0;
    kernels[count++] = tokens_sse2;
    unsigned a, b, c, d;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
    bool pclmul = (c >> 1) & 1, osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!pclmul || !osxsave || !avx) return count;
    unsigned xcr0, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    bool ymm_state = (xcr0 & 0x6) == 0x6, zmm_state = (xcr0 & 0xE6) == 0xE6;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
    bool avx2 = (b >> 5) & 1, avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1;
    if (!avx2 || !ymm_state) return count;
    kernels[count++] = tokens_avx2;
    if (avx512f && avx512bw && zmm_state) kernels[count++] = tokens_avx512;
    return count;
}

// The kernel in use; the widest usable one unless a test chose another.
tokens_kernel picked = nullptr;

tokens_kernel kernel() {
    // Threads that race here all pick the same kernel.
    tokens_kernel k = __atomic_load_n(&picked, __ATOMIC_RELAXED);
    if (k == nullptr) {
        tokens_kernel kernels[3];
        k = kernels[usable_kernels(kernels) - 1];
        __atomic_store_n(&picked, k, __ATOMIC_RELAXED);
    }
    return k;
}

} // namespace

int block_kernel_count(void) {
    tokens_kernel kernels[3];
    return usable_kernels(kernels);
}

void use_block_kernel(int index) {
    tokens_kernel kernels[3];
    int count = usable_kernels(kernels);
    __atomic_store_n(&picked, kernels[index < count ? index : count - 1], __ATOMIC_RELAXED);
}

namespace {
#else
uint64_t tokens_portable(const unsigned char *block, block_carry *carry) {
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
    return tokens_from<prefix_xor>(bits, carry);
}

tokens_kernel kernel() { return tokens_portable; }

} // namespace

int block_kernel_count(void) { return 1; }

void use_block_kernel(int) {}

namespace {
#endif

// ---- The walk ---------------------------------------------------------------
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

// The token stream of a text from some position on, block by block.
struct token_stream {
    json_text text;
    tokens_kernel tokens_of;
    int64_t base;
    uint64_t tokens = 0;
    block_carry carry;
    unsigned char tail[BLOCK];

    token_stream(json_text t, int64_t pos) : text(t), tokens_of(kernel()), base(pos - BLOCK) {}

    // Position of the next token, or -1 at the end of the text.
    inline int64_t next() {
        while (tokens == 0) {
            base += BLOCK;
            if (base >= text.len) return -1;
            const unsigned char *block = text.data + base;
            if (text.len - base < BLOCK) {
                // Spaces after the end change no string and start no token.
                memset(tail, ' ', BLOCK);
                memcpy(tail, block, static_cast<size_t>(text.len - base));
                block = tail;
            }
            tokens = tokens_of(block, &carry);
        }
        int64_t p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
        return p;
    }
};

} // namespace

int64_t skip_value(json_text t, int64_t pos, open_kinds *open) {
    const int64_t floor = open->depth;
    const unsigned char *d = t.data;
    // Values that are not containers need no blocks.
    if (pos >= t.len || (d[pos] != '[' && d[pos] != '{')) return skip_from(t, skip_step::at_value, pos, open, floor);
    token_stream stream(t, pos);
    int64_t string_start = pos;           // opening quote of the latest string
    expect string_state = expect::value;  // and what the walk expected there
    expect state;
    int64_t p, end;
    unsigned char c;

value:
    state = expect::value;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
value_at_p:
    if (c == '"') {
        if (open->depth == floor) return find_string_end(d, t.len, p + 1) + 1;
        string_start = p;
        string_state = state;
        goto after_value;
    }
    if (c == '[') {
        if (!open->push(false)) return -1;
        goto first_item;
    }
    if (c == '{') {
        if (!open->push(true)) return -1;
        goto first_key;
    }
    end = scalar_end(t, p);
    if (end < 0) return hand_over(t, state, p, open, floor);
    if (open->depth == floor) return end;
    goto after_value;

first_item:
    state = expect::first_item;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c != ']') goto value_at_p;
    goto close;

first_key:
    state = expect::first_key;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c == '}') goto close;
    goto key_at_p;

key:
    state = expect::key;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
key_at_p:
    if (c != '"') return hand_over(t, state, p, open, floor);
    string_start = p;
    string_state = state;
    state = expect::colon;
    p = stream.next();
    if (p < 0) goto text_ended;
    if (CLASSES.of[d[p]] != OPERATOR) return hand_over(t, state, p, open, floor);
    goto value;

after_value:
    state = expect::after_value;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c == ',') {
        if (open->top_is_object()) goto key;
        goto value;
    }
    if (CLASSES.of[c] != OPERATOR) return hand_over(t, state, p, open, floor);
    // Whatever the byte, it closes the innermost container.
close:
    open->pop();
    if (open->depth == floor) return p + 1;
    goto after_value;

text_ended:
    // The text ended inside a string, or inside open containers.
    if (stream.carry.string != 0) return hand_over(t, string_state, string_start, open, floor);
    return hand_over(t, state, t.len > pos ? t.len : pos, open, floor);
}

namespace {

// Where byte-by-byte rendering picks up from the walk's state at `pos`.
int64_t render_over(string_builder *out, json_text t, expect state, int64_t pos, open_kinds *open,
                    int64_t floor) {
    switch (state) {
    case expect::value:
    case expect::first_item: return render_from(out, t, skip_step::at_value, pos, open, floor);
    case expect::key:
    case expect::first_key: return render_from(out, t, skip_step::at_key, pos, open, floor);
    case expect::colon:
        put_char(out, ':');
        return render_from(out, t, skip_step::at_value, find_non_ws(t.data, t.len, pos + 1), open, floor);
    case expect::after_value: return render_from(out, t, skip_step::after_value, pos, open, floor);
    }
    return -1;
}

// Writes the string whose opening quote is at `pos`; gives its closing
// quote's position (or where the text ran out).
inline int64_t write_string_at(string_builder *out, json_text t, int64_t pos) {
    int64_t end = find_plain_string_end(t.data, t.len, pos + 1);
    if (end >= 0) {
        put_source(out, t, pos, end + 1 - pos); // quotes and body as they stand
        return end;
    }
    end = find_string_end(t.data, t.len, pos + 1);
    write_string(out, body_of(t, pos + 1, end));
    return end;
}

} // namespace

int64_t render_value(string_builder *out, json_text t, int64_t pos, open_kinds *open) {
    const int64_t floor = open->depth;
    const unsigned char *d = t.data;
    if (pos >= t.len || (d[pos] != '[' && d[pos] != '{')) return render_from(out, t, skip_step::at_value, pos, open, floor);
    token_stream stream(t, pos);
    int64_t resume = pos; // where byte-by-byte reading resumes if the text ends
    expect state;
    int64_t p, end;
    unsigned char c;

value:
    state = expect::value;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
value_at_p:
    if (c == '"') {
        end = write_string_at(out, t, p);
        if (open->depth == floor) return out->buf == nullptr ? -1 : end + 1;
        resume = end + 1;
        goto after_value;
    }
    if (c == '[' || c == '{') {
        if (!open->push(c == '{')) return -1;
        put_char(out, static_cast<char>(c));
        if (c == '[') goto first_item;
        goto first_key;
    }
    end = scalar_end(t, p);
    if (end < 0) return render_over(out, t, state, p, open, floor);
    if (c == 't') {
        put(out, "true", 4);
    } else if (c == 'f') {
        put(out, "false", 5);
    } else if (c == 'n') {
        put(out, "null", 4);
    } else {
        write_number(out, t, p, end);
    }
    if (open->depth == floor) return out->buf == nullptr ? -1 : end;
    resume = end;
    goto after_value;

first_item:
    state = expect::first_item;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c != ']') goto value_at_p;
    goto close;

first_key:
    state = expect::first_key;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c == '}') goto close;
    goto key_at_p;

key:
    state = expect::key;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
key_at_p:
    if (c != '"') return render_over(out, t, state, p, open, floor);
    end = write_string_at(out, t, p);
    resume = find_non_ws(d, t.len, end + 1);
    state = expect::colon;
    p = stream.next();
    if (p < 0) goto text_ended;
    if (CLASSES.of[d[p]] != OPERATOR) return render_over(out, t, state, p, open, floor);
    put_char(out, ':');
    goto value;

after_value:
    if (out->buf == nullptr) return -1;
    state = expect::after_value;
    p = stream.next();
    if (p < 0) goto text_ended;
    c = d[p];
    if (c == ',') {
        put_char(out, ',');
        if (open->top_is_object()) goto key;
        goto value;
    }
    if (CLASSES.of[c] != OPERATOR) return render_over(out, t, state, p, open, floor);
    // Whatever the byte, it closes the innermost container.
close:
    put_char(out, open->top_is_object() ? '}' : ']');
    open->pop();
    if (open->depth == floor) return out->buf == nullptr ? -1 : p + 1;
    resume = p + 1;
    goto after_value;

text_ended:
    // Only whitespace follows the last token, unless a string ran to the end.
    return render_over(out, t, state, resume > t.len ? resume : (t.len > pos ? t.len : pos), open, floor);
}
