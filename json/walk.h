// The block walk: reads a container value 64 bytes at a time and checks
// every token of each block against well-formed JSON with integer numbers,
// bit-parallel. There the lenient reading and the strict one agree, so the
// masks answer exactly; at the first token where they could differ (an
// anomaly), the walk hands its state to the lenient walk, which reads on
// byte by byte.
//
// What one block gives, every set a mask over its 64 bytes:
//  - escapes, quotes and string interiors, from the quote and backslash bits;
//  - scalar runs (numbers and literals) outside strings;
//  - for each kind of token end, where the next token lands once whitespace
//    is skipped (an addition carries each mark through its whitespace run);
//  - the open containers, kept on the stack by a loop over the brackets
//    only, which also tells where the value ends and which bytes lie
//    directly in an object or in the top-level container.
// The rules, each a mask that must be empty: after '[' or ':' a value (or
// ']' right after '['); after ',' a value, a key in an object; after '{' a
// key or '}'; after a key ':'; after a value ',' or a closer that matches
// its container; a number is '-'/digit then digits; a literal is t or n
// and three more bytes, or f and four; no backslash outside strings.
#pragma once

#include "json/blocks.h"
#include "json/lenient.h"

namespace walk {

// Kinds of token end, by what may follow them: a value (after '[', ':', and
// ',' in an array), a key (after '{', and ',' in an object), the ':' after a
// key, and a separator or closer after a value.
enum landing_kind { EXPECT_VALUE, EXPECT_KEY, AFTER_KEY, AFTER_VALUE, LANDING_KINDS };

// What one block leaves for the next.
struct carry {
    uint64_t escape = 0;    // bit 0 of the next block is escaped
    uint64_t in_string = 0; // all ones while a string is open
    uint64_t scalar = 0;    // a scalar run reaches the next block
    uint64_t cover = 0;     // bytes of a literal that lie in the next block
    uint64_t stop = 0;      // the byte after a literal, in the next block
    uint64_t key = 0;       // the open string is a member key
    uint64_t after[LANDING_KINDS] = {};   // a token ended on the last byte
    uint64_t through[LANDING_KINDS] = {}; // whitespace runs on into the next block
    int64_t run_start = -1; // start of the scalar run that reaches the next block
    step run_step = step::at_value;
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

// a + b + *carry_in, with the carry out left in *carry_in.
inline uint64_t add_carrying(uint64_t a, uint64_t b, uint64_t *carry_in) {
#if defined(QOR_X86_KERNELS)
    unsigned long long sum;
    *carry_in = _addcarry_u64(static_cast<unsigned char>(*carry_in), a, b, &sum);
    return sum;
#else
    uint64_t sum;
    bool overflow = __builtin_add_overflow(a, b, &sum);
    overflow |= __builtin_add_overflow(sum, *carry_in, &sum);
    *carry_in = overflow ? 1 : 0;
    return sum;
#endif
}

// Where the tokens that follow the marks in `after` start: a mark on
// whitespace is carried through its run by an addition, and lands on the
// first byte after it; a run that reaches the next block carries on there.
inline uint64_t land(uint64_t after, uint64_t ws, uint64_t *through) {
    return (after | add_carrying(ws, after & ws, through)) & ~ws;
}

inline uint64_t bits_below(int i) { return i >= 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1; }
inline uint64_t bits_from(int i) { return i >= 64 ? 0 : ~uint64_t{0} << i; }
inline int highest_bit(uint64_t x) { return 63 - __builtin_clzll(x); }

// Everything the block walk knows about one block, for the queries.
struct block_facts {
    const unsigned char *bytes; // the block's 64 bytes (a padded copy at the end)
    int64_t base;               // text position of byte 0
    uint64_t in_string;         // opening quotes and string bodies
    uint64_t escaped;
    uint64_t ws;                // whitespace outside strings
    uint64_t scalar;
    uint64_t run_starts;
    scalar_masks scalars;       // all zero when the block holds no scalar byte
    uint64_t key_quotes;        // opening quotes of member keys
    uint64_t comma;
    uint64_t top;               // bytes directly in the top-level container
    bool run_continues;         // the last scalar run goes on in the next block
};

// The block walk of one kernel, for one query.
template <typename K, typename Query> struct walker {
    json_text t;
    open_kinds *open;
    int64_t floor;
    Query &query;
    unsigned char tail[BLOCK];

    // The block at `base`, copied and padded with spaces where the text ends:
    // spaces change no string and start no token.
    const unsigned char *block_at(int64_t base) {
        if (base + BLOCK <= t.len) return t.data + base;
        memset(tail, ' ', BLOCK);
        if (base < t.len) memcpy(tail, t.data + base, static_cast<size_t>(t.len - base));
        return tail;
    }

    // The step the lenient walk takes at bit i, a token start, from the
    // kind of token before it.
    static step step_at(const uint64_t *landed, int i) {
        uint64_t bit = uint64_t{1} << i;
        if (landed[EXPECT_VALUE] & bit) return step::at_value;
        if (landed[EXPECT_KEY] & bit) return step::at_key;
        if (landed[AFTER_KEY] & bit) return step::at_colon;
        return step::after_value;
    }

    // The brackets of a block, in order, below bit `limit`: keeps the stack,
    // marks the bytes that lie directly in an object and those at the top
    // level, tells '{' from '[', flags closers that do not match their
    // opener, and stops where the depth comes back to the floor.
    struct bracket_pass {
        uint64_t object = 0;
        uint64_t top = 0;
        uint64_t braces = 0; // the openers that are '{'
        uint64_t mismatched = 0;
        int end = -1; // bit of the closer that ends the value
    };

    // False when the heap refused.
    bool brackets(const unsigned char *bytes, uint64_t openers, uint64_t closers, int limit, bracket_pass *pass) {
        uint64_t pending = (openers | closers) & bits_below(limit);
        if (pending == 0) {
            // The whole block lies in the innermost open container.
            if (open->depth > floor && open->top_is_object()) pass->object = ~uint64_t{0};
            if (Query::top_items && open->depth == floor + 1) pass->top = ~uint64_t{0};
            return true;
        }
        uint64_t *words = open->words;
        int64_t depth = open->depth;
        uint64_t segment = ~uint64_t{0};
        uint64_t kind = depth > floor ? -((words[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1) : 0;
        uint64_t object = 0, top = 0;
        while (pending != 0) {
            int i = __builtin_ctzll(pending);
            uint64_t bit = uint64_t{1} << i;
            pending &= pending - 1;
            uint64_t upto = segment & (bit | (bit - 1));
            object |= upto & kind;
            if (Query::top_items && depth == floor + 1) top |= upto;
            segment = ~(bit | (bit - 1));
            uint64_t curly = -static_cast<uint64_t>((bytes[i] >> 5) & 1);
            if (openers & bit) {
                if (depth == open->capacity) {
                    open->depth = depth;
                    if (!open->grow()) return false;
                    words = open->words;
                }
                uint64_t level = uint64_t{1} << (depth % 64);
                words[depth / 64] = (words[depth / 64] & ~level) | (level & curly);
                depth += 1;
                kind = curly;
                pass->braces |= bit & curly;
            } else {
                pass->mismatched |= bit & (curly ^ kind);
                depth -= 1;
                if (depth == floor) {
                    open->depth = depth;
                    pass->object = object;
                    pass->top = top;
                    pass->end = i;
                    return true;
                }
                kind = -((words[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1);
            }
        }
        open->depth = depth;
        pass->object = object | (segment & kind);
        pass->top = Query::top_items && depth == floor + 1 ? top | segment : top;
        return true;
    }

    // The stack words a block's brackets can change: up to 64 levels below
    // its depth at the start.
    struct saved_stack {
        int64_t depth;
        uint64_t words[2];
    };

    saved_stack save_stack() const {
        saved_stack s{open->depth, {0, 0}};
        if (s.depth > 0) {
            int64_t top_word = (s.depth - 1) / 64;
            s.words[1] = open->words[top_word];
            if (top_word > 0) s.words[0] = open->words[top_word - 1];
        }
        return s;
    }

    void restore_stack(const saved_stack &s) {
        if (s.depth > 0) {
            int64_t top_word = (s.depth - 1) / 64;
            open->words[top_word] = s.words[1];
            if (top_word > 0) open->words[top_word - 1] = s.words[0];
        }
        open->depth = s.depth;
    }

    // Whether the token before bit i (whitespace skipped) is an opener: a
    // closer right after it closes an empty container.
    bool after_opener(int64_t base, int i) const {
        int64_t q = base + i - 1;
        while (t.data[q] == ' ' || t.data[q] == '\n' || t.data[q] == '\r' || t.data[q] == '\t') q--;
        return t.data[q] == '[' || t.data[q] == '{';
    }

    // Walks the container that opens at `start`. Gives what the lenient
    // walk would give for it with the query's sink.
    int64_t run(int64_t start) {
        const int64_t len = t.len;
        carry c;
        for (int64_t base = start; base <= len; base += BLOCK) {
            const unsigned char *bytes = block_at(base);
            block_masks m = K::classify(bytes);

            // Strings.
            uint64_t escaped = escaped_bits(m.backslash, &c.escape);
            uint64_t quotes = m.quote & ~escaped;
            uint64_t in_string = K::prefix_xor(quotes) ^ c.in_string;
            c.in_string = static_cast<uint64_t>(static_cast<int64_t>(in_string) >> 63);
            uint64_t outside = ~in_string;
            uint64_t opening = quotes & in_string;
            uint64_t closing = quotes & outside;
            uint64_t ws = m.ws & outside;
            uint64_t openers = m.open & outside, closers = m.close & outside;
            uint64_t comma = m.comma & outside, colon = m.colon & outside;
            uint64_t scalar = ~(m.ws | m.quote | m.open | m.close | m.comma | m.colon) & outside;

            saved_stack saved = save_stack();
            bracket_pass pass;
            if (!brackets(bytes, openers, closers, BLOCK, &pass)) return WALK_OUT_OF_MEMORY;

            // Where the next token lands after each kind of token end. Keys
            // are the strings where a key is expected; the mark is carried
            // through the string to its closing quote.
            uint64_t landed[LANDING_KINDS];
            uint64_t value_expected = (openers & ~pass.braces) | colon | (comma & ~pass.object);
            uint64_t key_expected = pass.braces | (comma & pass.object);
            landed[EXPECT_VALUE] = land((value_expected << 1) | c.after[EXPECT_VALUE], ws, &c.through[EXPECT_VALUE]);
            landed[EXPECT_KEY] = land((key_expected << 1) | c.after[EXPECT_KEY], ws, &c.through[EXPECT_KEY]);
            uint64_t key_quotes = opening & landed[EXPECT_KEY];
            uint64_t key_ends = add_carrying(in_string, key_quotes, &c.key) & closing;
            uint64_t value_ends = (closing & ~key_ends) | closers;
            uint64_t before = (scalar << 1) | c.scalar;
            uint64_t run_starts = scalar & ~before;
            uint64_t after_runs = ~scalar & before;
            landed[AFTER_KEY] = land((key_ends << 1) | c.after[AFTER_KEY], ws, &c.through[AFTER_KEY]);
            landed[AFTER_VALUE] =
                land((value_ends << 1) | after_runs | c.after[AFTER_VALUE], ws, &c.through[AFTER_VALUE]);

            // The token rules.
            uint64_t value_starts = openers | opening | run_starts;
            uint64_t bad = (landed[EXPECT_VALUE] & ~(value_starts | closers)) |
                           (landed[EXPECT_KEY] & ~(opening | closers)) | (landed[AFTER_KEY] & ~colon) |
                           (landed[AFTER_VALUE] & ~(comma | closers)) | pass.mismatched;
            for (uint64_t early = (landed[EXPECT_VALUE] | landed[EXPECT_KEY]) & closers & ~bad; early != 0;
                 early &= early - 1) {
                int i = __builtin_ctzll(early);
                if (!after_opener(base, i)) bad |= uint64_t{1} << i;
            }

            // The scalar rules; a broken run is handed over from its start.
            scalar_masks s{0, 0, 0, 0};
            uint64_t lit4 = 0, lit5 = 0, scalar_bad = 0;
            if ((scalar | c.cover) != 0) {
                s = K::scalars(bytes);
                lit4 = run_starts & s.lit4;
                lit5 = run_starts & s.lit5;
                uint64_t cover = c.cover, stop = c.stop;
                if ((lit4 | lit5) != 0) {
                    cover |= lit4 | (lit4 << 1) | (lit4 << 2) | (lit4 << 3) | lit5 | (lit5 << 1) | (lit5 << 2) |
                             (lit5 << 3) | (lit5 << 4);
                    stop |= (lit4 << 4) | (lit5 << 5);
                }
                scalar_bad = (run_starts & ~(s.digit | s.minus | s.lit4 | s.lit5)) | (cover & ~scalar) |
                             (stop & scalar) | (scalar & ~run_starts & ~cover & ~s.digit) | (m.backslash & scalar);
            }

            int limit = BLOCK; // bits from here on are not read
            if (pass.end >= 0) {
                limit = pass.end + 1;
                bad &= bits_below(limit);
                scalar_bad &= bits_below(limit);
            }
            int64_t anomaly = -1;
            step anomaly_step = step::at_value;
            if (bad != 0) {
                int i = __builtin_ctzll(bad);
                anomaly = base + i;
                anomaly_step = step_at(landed, i);
            }
            if (scalar_bad != 0) {
                int v = __builtin_ctzll(scalar_bad);
                uint64_t starts = run_starts & bits_below(v + 1);
                int64_t run = starts != 0 ? base + highest_bit(starts) : c.run_start;
                if (anomaly < 0 || run < anomaly) {
                    anomaly = run;
                    anomaly_step = starts != 0 ? step_at(landed, highest_bit(starts)) : c.run_step;
                }
            }

            block_facts facts{bytes, base, in_string, escaped, ws, scalar, run_starts, s,
                              key_quotes, comma, pass.top, (scalar >> 63) != 0};
            if (anomaly >= 0) {
                // Back to the stack as it was before the anomaly. A scalar run
                // that began in an earlier block and breaks here is read again
                // from its start, with nothing of it written.
                restore_stack(saved);
                if (anomaly >= base) {
                    int before_anomaly = static_cast<int>(anomaly - base);
                    bracket_pass redo;
                    if (!brackets(bytes, openers, closers, before_anomaly, &redo)) return WALK_OUT_OF_MEMORY;
                    facts.top = redo.top;
                    if (query.block(t, facts, before_anomaly, c.run_start)) return WALK_STOPPED;
                }
                return lenient_walk(t, anomaly_step, anomaly, open, floor, query.sink);
            }
            if (query.block(t, facts, limit, c.run_start)) return WALK_STOPPED;
            if (pass.end >= 0) return base + pass.end + 1;

            // What this block leaves for the next.
            if (scalar >> 63) {
                if (run_starts != 0) {
                    int r = highest_bit(run_starts);
                    c.run_start = base + r;
                    c.run_step = step_at(landed, r);
                }
            } else {
                c.run_start = -1;
            }
            c.scalar = scalar >> 63;
            c.cover = 0;
            c.stop = 0;
            if (((lit4 | lit5) >> 59) != 0) {
                // A literal that starts in the last five bytes goes on in the next block.
                c.cover = (lit4 >> 63) | (lit4 >> 62) | (lit4 >> 61) | (lit5 >> 63) | (lit5 >> 62) | (lit5 >> 61) |
                          (lit5 >> 60);
                c.stop = (lit4 >> 60) | (lit5 >> 59);
            }
            c.after[EXPECT_VALUE] = value_expected >> 63;
            c.after[EXPECT_KEY] = key_expected >> 63;
            c.after[AFTER_KEY] = key_ends >> 63;
            c.after[AFTER_VALUE] = value_ends >> 63;

            if (base + BLOCK > len) {
                // The text ended inside the value.
                if (c.in_string != 0) {
                    // A string ran to the end: it ends one past the end, or two
                    // past it after a lone backslash.
                    bool lone_backslash = (escaped >> (len - base)) & 1;
                    int64_t end = len + (lone_backslash ? 1 : 0);
                    query.unterminated_string(lone_backslash);
                    return lenient_walk(t, c.key != 0 ? step::at_colon : step::after_value, end + 1, open, floor,
                                        query.sink);
                }
                step pending = step::after_value;
                if (c.through[EXPECT_VALUE] != 0) pending = step::at_value;
                if (c.through[EXPECT_KEY] != 0) pending = step::at_key;
                if (c.through[AFTER_KEY] != 0) pending = step::at_colon;
                return lenient_walk(t, pending, len, open, floor, query.sink);
            }
        }
        return WALK_OUT_OF_MEMORY; // not reached: the last block ends the loop
    }
};

// ---- Queries: what the walk answers from each block ---------------------------------
// Each holds the sink the lenient walk continues with, says whether the walk
// must mark the bytes of the top-level container (top_items), and has
//  - block(): reads the bits of a block below `limit`; true to stop;
//  - unterminated_string(): the text ended inside a string.

struct skip_query {
    static constexpr bool top_items = false;
    skip_sink sink;
    bool block(json_text, const block_facts &, int, int64_t) { return false; }
    void unterminated_string(bool) {}
};

struct member_query {
    static constexpr bool top_items = true;
    member_sink sink;
    bool block(json_text t, const block_facts &f, int limit, int64_t) {
        for (uint64_t keys = f.key_quotes & f.top & bits_below(limit); keys != 0; keys &= keys - 1) {
            int64_t key_start = f.base + __builtin_ctzll(keys) + 1;
            int64_t key_end = find_string_end(t.data, t.len, key_start);
            if (sink.matches(t, key_start, key_end)) {
                sink.found = find_non_ws(t.data, t.len, find_non_ws(t.data, t.len, key_end + 1) + 1);
                return true;
            }
        }
        return false;
    }
    void unterminated_string(bool) {}
};

struct count_query {
    static constexpr bool top_items = true;
    count_sink sink;
    bool block(json_text, const block_facts &f, int limit, int64_t) {
        sink.separators += __builtin_popcountll(f.comma & f.top & bits_below(limit));
        return false;
    }
    void unterminated_string(bool) {}
};

struct element_query {
    static constexpr bool top_items = true;
    element_sink sink;
    bool block(json_text t, const block_facts &f, int limit, int64_t) {
        uint64_t commas = f.comma & f.top & bits_below(limit);
        int64_t here = __builtin_popcountll(commas);
        if (sink.separators + here < sink.index) {
            sink.separators += here;
            return false;
        }
        for (; sink.separators + 1 < sink.index; sink.separators++) commas &= commas - 1;
        return sink.at_comma(t, f.base + __builtin_ctzll(commas));
    }
    void unterminated_string(bool) {}
};

// Writes the compact form: each block's bytes minus the whitespace outside
// strings, packed by the kernel, with the few tokens whose form changes
// written one by one: escapes other than the five kept ones, raw TAB, LF,
// CR and NUL in strings, numbers not in canonical form and literals not
// spelt out. A scalar run cut by a block's end waits for its end.
template <typename K> struct render_query {
    static constexpr bool top_items = false;
    render_sink sink;
    int64_t pending_run = -1; // start of a scalar run not yet written

    bool block(json_text t, const block_facts &f, int limit, int64_t) {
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
        if (f.run_continues && limit == BLOCK && f.run_starts != 0) {
            int last = highest_bit(f.run_starts);
            if (last >= done) {
                pending_run = f.base + last;
                keep &= bits_below(last);
            }
        }
        keep &= bits_from(done);

        care_masks care = K::care(f.bytes);
        uint64_t string_care = f.in_string & (care.control | (f.escaped & ~care.plain_escape)) & keep;
        uint64_t runs = f.run_starts & keep;
        uint64_t digits = f.scalars.digit & f.scalar;
        uint64_t number_care = (((runs & care.zero) << 1) & digits) |
                               (((runs & f.scalars.minus) << 1) & ~(digits & ~care.zero)) | long_digit_runs(digits);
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

    bool emit(const block_facts &f, uint64_t keep) {
        string_builder *out = sink.out;
        if (!sb_reserve(out, BLOCK)) return false;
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
