// SPDX-License-Identifier: MIT
// The block walk: reads a container value 64 bytes at a time. Each block
// becomes bit masks (blocks.h), from which strings, their escapes and the
// starts of all tokens follow without a branch per byte, and against which
// numbers and literals are checked bit-parallel: a number is '-' or a digit,
// then digits; a literal is t or n and three more bytes, or f and four; no
// backslash lies outside strings. A walk over the token starts then checks
// the grammar of well-formed JSON (a value after '[', ':' and ',' in an
// array, a key after '{' and ',' in an object, ':' after a key, ',' or the
// matching closer after a value), keeping the open containers on the stack.
// Where the text is such JSON, the lenient reading and the strict one agree,
// so the walk's answer is exact; at the first token where they could differ
// (an anomaly), it hands its state to the lenient walk, which reads on byte
// by byte. Queries read what they need as the walk goes: the members or
// items of the top-level container, or each checked block for writing.
#pragma once

#include "json/blocks.h"
#include "json/lenient.h"

namespace walk {

// What one block leaves for the next.
struct carry {
    uint64_t escape = 0;    // bit 0 of the next block is escaped
    uint64_t in_string = 0; // all ones while a string is open
    uint64_t scalar = 0;    // a scalar run reaches the next block
    uint64_t cover = 0;     // bytes of a literal that lie in the next block
    uint64_t stop = 0;      // the byte after a literal, in the next block
};

// Bits of the bytes that a backslash escapes. A run of backslashes escapes
// every second byte after its start, so runs are told apart by the parity
// of their start.
inline uint64_t escaped_bits(uint64_t backslash, uint64_t *carry_in) {
    if (backslash == 0) {
        uint64_t escaped = *carry_in;
        *carry_in = 0;
        return escaped;
    }
    const uint64_t even = 0x5555555555555555ULL;
    backslash &= ~*carry_in;
    uint64_t follows = (backslash << 1) | *carry_in;
    uint64_t odd_starts = backslash & ~even & ~follows;
    uint64_t even_runs;
    *carry_in = __builtin_add_overflow(odd_starts, backslash, &even_runs) ? 1 : 0;
    return (even ^ (even_runs << 1)) & follows;
}

// What the first byte of a token says when a value is expected: a string or
// a scalar run (checked by the scalar rules), or something else.
enum value_start_class : unsigned char { OTHER = 0, ATOM = 1 };

struct value_start_table {
    unsigned char of[256];
    constexpr value_start_table() : of() {
        for (const char *atom = "\"-0123456789tfn"; *atom != '\0'; atom++) of[static_cast<unsigned char>(*atom)] = ATOM;
    }
};

inline constexpr value_start_table VALUE_START;

inline uint64_t bits_below(int i) { return i >= 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1; }
inline uint64_t bits_from(int i) { return i >= 64 ? 0 : ~uint64_t{0} << i; }
inline int highest_bit(uint64_t x) { return 63 - __builtin_clzll(x); }

// Everything the walk knows about one block, for the queries.
struct block_facts {
    const unsigned char *bytes; // the block's 64 bytes (a padded copy at the end)
    int64_t base;               // text position of byte 0
    uint64_t in_string;         // opening quotes and string bodies
    uint64_t escaped;
    uint64_t ws;                // whitespace outside strings
    uint64_t scalar;
    uint64_t run_starts;
    scalar_masks scalars;       // all zero when the block holds no scalar byte
};

// The block walk of one kernel, for one query.
template <typename K, typename Query> struct walker {
    json_text t;
    open_kinds *open;
    int64_t floor;
    Query &query;
    alignas(64) unsigned char tail[BLOCK];

    carry c;
    block_facts facts{};  // of the block being walked, for queries that read blocks
    int64_t waiting = -1; // a scalar run that goes on in the next block: its start
    int64_t held = -1;    // that run, checked, to be read before the block's tokens
    int64_t anomaly = -1; // the first broken scalar run, from the block just read
    bool failed = false;  // the query ran out of memory

    walker(json_text text, open_kinds *open_containers, int64_t depth_floor, Query &walk_query)
        : t(text), open(open_containers), floor(depth_floor), query(walk_query) {}

    // The block at `base`; where the text ends, its last bytes padded with
    // spaces, which change no string and start no token.
    const unsigned char *block_at(int64_t base) {
        if (base + BLOCK <= t.len) return t.data + base;
        return padded_tail(base);
    }

    // Out of line: once per walk, and kept out of the registers of the loop.
    __attribute__((noinline)) const unsigned char *padded_tail(int64_t base) {
        if (base < t.len) K::pad(tail, t.data + base, t.len - base);
        else K::pad(tail, t.data, 0);
        return tail;
    }

    // Where the walk is: the block being walked, and its token starts not yet
    // read. A local of the walk, so that it stays in registers.
    struct cursor {
        int64_t base;
        uint64_t tokens;
    };

    // Reads the block at `base`: its masks, its token starts, and the scalar
    // rules. A run that reaches the next block is held back until the next
    // block shows where it ends.
    __attribute__((always_inline)) void read_block(int64_t base, cursor *at) {
        const unsigned char *bytes = block_at(base);
        block_masks m = K::classify(bytes);
        uint64_t escaped = escaped_bits(m.backslash, &c.escape);
        uint64_t quotes = m.quote & ~escaped;
        uint64_t in_string = K::prefix_xor(quotes) ^ c.in_string;
        c.in_string = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
        uint64_t outside = ~in_string;
        uint64_t scalar = ~(m.ws | m.quote | m.open | m.close | m.comma | m.colon) & outside;
        uint64_t run_starts = scalar & ~((scalar << 1) | c.scalar);
        uint64_t tokens = ((m.open | m.close | m.comma | m.colon) & outside) | (quotes & in_string) | run_starts;

        scalar_masks s{0, 0, 0, 0};
        if ((scalar | c.cover) != 0) {
            s = K::scalars(bytes);
            uint64_t lit4 = run_starts & s.lit4, lit5 = run_starts & s.lit5;
            uint64_t cover = c.cover, stop = c.stop;
            c.cover = 0;
            c.stop = 0;
            if ((lit4 | lit5) != 0) {
                cover |= lit4 | (lit4 << 1) | (lit4 << 2) | (lit4 << 3) | lit5 | (lit5 << 1) | (lit5 << 2) |
                         (lit5 << 3) | (lit5 << 4);
                stop |= (lit4 << 4) | (lit5 << 5);
                if (((lit4 | lit5) >> 59) != 0) {
                    // A literal in the last five bytes goes on in the next block.
                    c.cover = (lit4 >> 63) | (lit4 >> 62) | (lit4 >> 61) | (lit5 >> 63) | (lit5 >> 62) |
                              (lit5 >> 61) | (lit5 >> 60);
                    c.stop = (lit4 >> 60) | (lit5 >> 59);
                }
            }
            uint64_t broken = (run_starts & ~(s.digit | s.minus | s.lit4 | s.lit5)) | (cover & ~scalar) |
                              (stop & scalar) | (scalar & ~run_starts & ~cover & ~s.digit) | (m.backslash & scalar);
            if (broken != 0) {
                // The run is read again from its start.
                uint64_t starts = run_starts & bits_below(__builtin_ctzll(broken) + 1);
                anomaly = starts != 0 ? base + highest_bit(starts) : waiting;
                tokens &= anomaly >= base ? bits_below(static_cast<int>(anomaly - base)) : 0;
            }
        } else {
            c.stop = 0;
        }
        // The run that waited ends here unless it fills the block; it is read
        // first, unless it is the one that broke.
        if (waiting >= 0 && scalar != ~uint64_t{0}) {
            if (anomaly != waiting) held = waiting;
            waiting = -1;
        }
        if (anomaly < 0 && (scalar >> 63) != 0 && run_starts != 0) {
            int last = highest_bit(run_starts);
            waiting = base + last;
            tokens &= ~(uint64_t{1} << last);
        }
        c.scalar = scalar >> 63;
        *at = {base, tokens};
        if (Query::reads_blocks) facts = {bytes, base, in_string, escaped, m.ws & outside, scalar, run_starts, s};
    }

    // The position of the next token in *p; false when the tokens that can
    // be read end: at an anomaly, at the end of the text, or when the query
    // failed.
    __attribute__((always_inline)) bool next(cursor *at, int64_t *p) {
        if (at->tokens != 0) {
            *p = at->base + __builtin_ctzll(at->tokens);
            at->tokens &= at->tokens - 1;
            return true;
        }
        next_token found = next_block(at->base);
        *at = found.at;
        *p = found.pos;
        return found.pos >= 0;
    }

    // The first token from the blocks after the one at `base`: the query
    // reads the block just walked, and a run held back is read before the
    // new block's tokens. Out of line, so that the walk's cursor stays in
    // registers; a position of -1 when there is none.
    struct next_token {
        cursor at;
        int64_t pos;
    };

    __attribute__((noinline)) next_token next_block(int64_t base) {
        cursor at{base, 0};
        for (;;) {
            if (anomaly >= 0 || at.base + BLOCK > t.len) return {at, -1};
            if (query.block(t, facts, BLOCK)) {
                failed = true;
                return {at, -1};
            }
            read_block(at.base + BLOCK, &at);
            if (held >= 0) {
                int64_t p = held;
                held = -1;
                return {at, p};
            }
            if (at.tokens != 0) {
                int64_t p = at.base + __builtin_ctzll(at.tokens);
                at.tokens &= at.tokens - 1;
                return {at, p};
            }
        }
    }

    // Hands over to the lenient walk at `pos`, the query having read the
    // block up to there. The cursor comes by value, so that the walk's own
    // stays in registers.
    __attribute__((noinline)) int64_t hand_over(cursor at, step s, int64_t pos) {
        if (pos >= at.base && query.block(t, facts, static_cast<int>(pos - at.base))) return WALK_OUT_OF_MEMORY;
        return lenient_walk(t, s, pos, open, floor, query.sink);
    }

    // Where the walk goes when next() gives no token, `s` being what it
    // expected.
    __attribute__((noinline)) int64_t out_of_tokens(cursor at, step s) {
        if (failed) return WALK_OUT_OF_MEMORY;
        if (anomaly >= 0) return hand_over(at, s, anomaly);
        const int64_t len = t.len;
        if (c.in_string != 0) {
            // The last token was a string that runs to the end: it ends one
            // past the end, or two past it after a lone backslash.
            bool lone_backslash = (facts.escaped >> (len - at.base)) & 1;
            if (query.block(t, facts, static_cast<int>(len - at.base))) return WALK_OUT_OF_MEMORY;
            query.unterminated_string(lone_backslash);
            return lenient_walk(t, s, len + (lone_backslash ? 1 : 0) + 1, open, floor, query.sink);
        }
        return hand_over(at, s, len);
    }

    bool at_top() const { return Query::top_items && open->depth == floor + 1; }

    // Walks the container that opens at `start`. Gives what the lenient
    // walk would give for it with the query's sink.
    __attribute__((always_inline)) int64_t run(int64_t start) {
        const unsigned char *d = t.data;
        cursor at;
        int64_t p;
        unsigned char ch;
        bool in_object = false; // the kind of the innermost open container
        read_block(start, &at);
        next(&at, &p);
        ch = d[p];
        goto value_at_p;

    value:
        if (!next(&at, &p)) return out_of_tokens(at, step::at_value);
        ch = d[p];
    value_at_p:
        // Strings and checked scalar runs first: they are most values.
        if (VALUE_START.of[ch] == ATOM) goto after_value;
        if (ch == '{') {
            if (!open->push(true)) return WALK_OUT_OF_MEMORY;
            in_object = true;
            goto first_key;
        }
        if (ch == '[') {
            if (!open->push(false)) return WALK_OUT_OF_MEMORY;
            in_object = false;
            goto first_value;
        }
        // A byte no value starts with.
        return hand_over(at, step::at_value, p);

    first_value:
        if (!next(&at, &p)) return out_of_tokens(at, step::at_value);
        ch = d[p];
        if (ch == ']') goto close;
        goto value_at_p;

    first_key:
        if (!next(&at, &p)) return out_of_tokens(at, step::at_key);
        ch = d[p];
        if (ch == '}') goto close;
        goto key_at_p;

    key:
        if (!next(&at, &p)) return out_of_tokens(at, step::at_key);
        ch = d[p];
    key_at_p:
        if (ch != '"') return hand_over(at, step::at_key, p);
        if (at_top() && query.key(t, p)) return WALK_STOPPED;
        if (!next(&at, &p)) return out_of_tokens(at, step::at_colon);
        if (d[p] != ':') return hand_over(at, step::at_colon, p);
        goto value;

    after_value:
        if (!next(&at, &p)) return out_of_tokens(at, step::after_value);
        ch = d[p];
        if (ch == ',') {
            if (at_top() && query.comma(t, p)) return WALK_STOPPED;
            if (in_object) goto key;
            goto value;
        }
        if ((ch != '}' && ch != ']') || (ch == '}') != in_object) return hand_over(at, step::after_value, p);
    close:
        open->pop();
        if (open->depth == floor) {
            if (query.block(t, facts, static_cast<int>(p + 1 - at.base))) return WALK_OUT_OF_MEMORY;
            return p + 1;
        }
        in_object = open->top_is_object();
        goto after_value;
    }
};

// ---- Queries: what the walk answers as it goes ---------------------------------------
// Each holds the sink the lenient walk continues with, says whether it reads
// the items of the top-level container (top_items) and the checked blocks
// (reads_blocks), and has
//  - key(), comma(): a member key, a separator, of the top-level container;
//    true stops the walk;
//  - block(): the bits of a checked block below `limit`; true when out of memory;
//  - unterminated_string(): the text ended inside a string.

// What a query that does not look at something does with it.
struct quiet_query {
    bool key(json_text, int64_t) { return false; }
    bool comma(json_text, int64_t) { return false; }
    bool block(json_text, const block_facts &, int) { return false; }
    void unterminated_string(bool) {}
};

struct skip_query : quiet_query {
    static constexpr bool top_items = false;
    static constexpr bool reads_blocks = false;
    skip_sink sink;
};

struct member_query : quiet_query {
    static constexpr bool top_items = true;
    static constexpr bool reads_blocks = false;
    member_sink sink;

    explicit member_query(const rt_string *key)
        : sink(reinterpret_cast<const unsigned char *>(key->data), key->len) {}
    // Most keys differ from the one asked for in their first bytes: a key
    // matches when the text holds the asked bytes and then its closing
    // quote, which it does unless the asked bytes hold an unescaped quote or
    // end on an escaping backslash. Only a key that runs to the end of the
    // text needs its end found first.
    bool key(json_text t, int64_t quote) {
        int64_t start = quote + 1, n = sink.key_len;
        int64_t key_end;
        if (start + n < t.len) {
            if (sink.never_closes || t.data[start + n] != '"' ||
                (n != 0 && memcmp(t.data + start, sink.key_bytes, static_cast<size_t>(n)) != 0)) {
                return false;
            }
            key_end = start + n;
        } else {
            key_end = find_string_end(t.data, t.len, start);
            if (!sink.matches(t, start, key_end)) return false;
        }
        sink.found = find_non_ws(t.data, t.len, find_non_ws(t.data, t.len, key_end + 1) + 1);
        return true;
    }
};

struct count_query : quiet_query {
    static constexpr bool top_items = true;
    static constexpr bool reads_blocks = false;
    count_sink sink;
    bool comma(json_text t, int64_t at) { return sink.at_comma(t, at); }
};

struct element_query : quiet_query {
    static constexpr bool top_items = true;
    static constexpr bool reads_blocks = false;
    element_sink sink;
    bool comma(json_text t, int64_t at) { return sink.at_comma(t, at); }
};

// Writes the compact form: each block's bytes minus the whitespace outside
// strings, packed by the kernel, with the few tokens whose form changes
// written one by one: escapes other than the five kept ones, raw TAB, LF,
// CR and NUL in strings, numbers not in canonical form and literals not
// spelt out. A scalar run cut by a block's end waits for its end.
template <typename K> struct render_query : quiet_query {
    static constexpr bool top_items = false;
    static constexpr bool reads_blocks = true;
    render_sink sink;
    int64_t pending_run = -1; // start of a scalar run not yet written

    __attribute__((always_inline)) bool block(json_text t, const block_facts &f, int limit) {
        string_builder *out = sink.out;
        if (out->buf == nullptr) return true;
        if (t.len - f.base < limit) limit = static_cast<int>(t.len - f.base);
        uint64_t keep = ~f.ws & bits_below(limit);
        int done = 0; // bits below this are written
        if (pending_run >= 0) {
            uint64_t rest = ~f.scalar;
            if (rest == 0) return false; // the run fills the block
            int end = __builtin_ctzll(rest);
            write_run(t, pending_run, f.base + end);
            pending_run = -1;
            done = end;
        }
        if ((f.scalar >> 63) != 0 && limit == BLOCK && f.run_starts != 0) {
            int last = highest_bit(f.run_starts);
            if (last >= done) {
                pending_run = f.base + last;
                keep &= bits_below(last);
            }
        }
        keep &= bits_from(done);

        uint64_t strings = f.in_string & keep;
        uint64_t string_care = 0;
        if (strings != 0) {
            string_care = K::control(f.bytes);
            if ((f.escaped & strings) != 0) string_care |= f.escaped & ~K::plain_escape(f.bytes);
            string_care &= strings;
        }
        uint64_t runs = f.run_starts & keep;
        uint64_t number_care = 0;
        if (runs != 0) {
            uint64_t digits = f.scalars.digit & f.scalar;
            uint64_t zero = K::zero(f.bytes);
            number_care = (((runs & zero) << 1) & digits) | (((runs & f.scalars.minus) << 1) & ~(digits & ~zero)) |
                          long_digit_runs(digits);
        }
        uint64_t run_care = 0;
        for (; number_care != 0; number_care &= number_care - 1) {
            uint64_t starts = f.run_starts & bits_below(__builtin_ctzll(number_care) + 1);
            if (starts != 0) run_care |= uint64_t{1} << highest_bit(starts);
        }
        for (uint64_t literals = runs & (f.scalars.lit4 | f.scalars.lit5); literals != 0; literals &= literals - 1) {
            int at = __builtin_ctzll(literals);
            if (!spelt_out(f.bytes + at)) run_care |= uint64_t{1} << at;
        }
        uint64_t care_at = string_care | (run_care & runs);

        while (care_at != 0) {
            int at = __builtin_ctzll(care_at);
            care_at &= care_at - 1;
            if (!emit(f, keep & bits_from(done) & bits_below(at))) return true;
            if ((string_care >> at) & 1) {
                unsigned char byte = f.bytes[at];
                // A pair whose letter stands for itself: the backslash, already
                // written, goes.
                if ((f.escaped >> at) & 1) out->len -= 1;
                write_string_byte(out, byte);
                done = at + 1;
            } else {
                int end = at + __builtin_ctzll(~(f.scalar >> at));
                write_run(t, f.base + at, f.base + end);
                done = end;
            }
        }
        if (!emit(f, keep & bits_from(done))) return true;
        return false;
    }

    void unterminated_string(bool lone_backslash) {
        // The body's last byte, a lone backslash, stands for itself.
        if (lone_backslash) put_char(sink.out, '\\');
        put_char(sink.out, '"');
    }

    __attribute__((always_inline)) bool emit(const block_facts &f, uint64_t keep) {
        string_builder *out = sink.out;
        if (out->len + BLOCK >= out->cap && !sb_reserve(out, BLOCK)) return false;
        unsigned char *at = reinterpret_cast<unsigned char *>(out->buf) + out->len;
        out->len += K::compress(at, f.bytes, keep) - at;
        return true;
    }

    // Ends of runs of 19 digits or more: the numbers that may wrap.
    static uint64_t long_digit_runs(uint64_t digits) {
        uint64_t two = digits & (digits << 1);
        uint64_t four = two & (two << 2);
        uint64_t eight = four & (four << 4);
        uint64_t sixteen = eight & (eight << 8);
        return sixteen & (two << 16) & (digits << 18);
    }

    static bool spelt_out(const unsigned char *literal) {
        switch (literal[0]) {
        case 't': return memcmp(literal, "true", 4) == 0;
        case 'n': return memcmp(literal, "null", 4) == 0;
        default: return memcmp(literal, "false", 5) == 0;
        }
    }

    void write_run(json_text t, int64_t start, int64_t end) {
        switch (t.data[start]) {
        case 't': put(sink.out, "true", 4); break;
        case 'n': put(sink.out, "null", 4); break;
        case 'f': put(sink.out, "false", 5); break;
        default: write_number(sink.out, t, start, end); break;
        }
    }
};

} // namespace walk
