// SPDX-License-Identifier: MIT
// The grammar walk: reads a value over the token starts of the block scan
// (scan.h) and checks the grammar of well-formed JSON: a value after '[',
// ':' and ',' in an array, a key after '{' and ',' in an object, ':' after a
// key, ',' or the matching closer after a value. The open containers are a
// bit each, the innermost 64 in a register. Where the text is well-formed
// and its scalar runs keep the rules, the lenient reading and the standard
// one agree, so the walk's answer is exact in both; at the first token where
// they could differ (an anomaly), the lenient readings hand the walk's state
// to the lenient byte walk (lenient.h), and the standard reading answers
// that the text is not JSON. Queries read what they need as the walk goes:
// the items of the containers they watch, or each checked block for writing.
#pragma once

#include "json/lenient.h"
#include "json/scan.h"

namespace walk {

// What the first byte of a token says when a value is expected.
enum value_start_class : unsigned char {
    OTHER = 0,   // a container, or a byte no value starts with
    ATOM = 1,    // a string or a number: checked by the scan
    LITERAL = 2, // true, false or null: spelt out only where the reading asks
};

struct value_start_table {
    unsigned char of[256];
    constexpr value_start_table() : of() {
        for (const char *atom = "\"-0123456789"; *atom != '\0'; atom++) of[static_cast<unsigned char>(*atom)] = ATOM;
        for (const char *literal = "tfn"; *literal != '\0'; literal++)
            of[static_cast<unsigned char>(*literal)] = LITERAL;
    }
};

inline constexpr value_start_table VALUE_START;

// Whether the literal at `pos` is spelt out, true, false or null, within the text.
inline bool spelt_out(json_text t, int64_t pos) {
    int64_t left = t.len - pos;
    const unsigned char *at = t.data + pos;
    switch (at[0]) {
    case 't': return left >= 4 && memcmp(at, "true", 4) == 0;
    case 'n': return left >= 4 && memcmp(at, "null", 4) == 0;
    default: return left >= 5 && memcmp(at, "false", 5) == 0;
    }
}

// Whether the number at `pos`, in the standard reading, starts with a zero
// followed by a digit: the one fault of a run of digits.
inline bool leading_zero(json_text t, int64_t pos) {
    if (t.data[pos] == '-') pos++;
    return pos + 1 < t.len && t.data[pos] == '0' && t.data[pos + 1] >= '0' && t.data[pos + 1] <= '9';
}

// Ends of runs of more than CANONICAL_DIGITS digits: the numbers that may wrap.
static_assert(CANONICAL_DIGITS == 18, "long_digit_runs finds runs of 19 digits");
inline uint64_t long_digit_runs(uint64_t digits) {
    uint64_t two = digits & (digits << 1);
    uint64_t four = two & (two << 2);
    uint64_t eight = four & (four << 4);
    uint64_t sixteen = eight & (eight << 8);
    return sixteen & (two << 16) & (digits << 18);
}

// Where the walk resumes once the next block is read.
enum class resume_at : unsigned char { value, first_value, first_key, key, colon, after_value, after_top };

// The walk of one kernel, under one reading's rules, for one query.
template <typename K, rules R, typename Query> struct walker {
    json_text t;
    open_stack *open;
    Query &query;
    K kernel; // with its constants, built once for the walk
    alignas(64) unsigned char tail[BLOCK];

    // What one block leaves for the next.
    uint64_t escape = 0;    // bit 0 of the next block is escaped
    uint64_t in_string = 0; // all ones while a string is open
    uint64_t scalar = 0;    // a scalar run reaches the next block
    uint64_t cover = 0;     // bytes of a literal that lie in the next block
    uint64_t stop = 0;      // the byte after a literal, in the next block
    standard_carry more;    // the standard reading's rules, and the noted reading's
    typename K::utf8_state utf8;
    int64_t digit_run = 0;  // noted: digits of the run that reaches the next block

    int64_t waiting = -1; // a scalar run that goes on in the next block: its start
    int64_t held = -1;    // that run, checked, to be read before the block's tokens
    int64_t anomaly = -1; // the first broken scalar run, from the block just read
    uint64_t faults = 0;  // standard: nonzero once the text is not JSON
    bool failed = false;  // the query ran out of memory
    block_facts facts{};  // of the block being walked, for queries that read blocks

    walker(json_text text, open_stack *open_containers, Query &walk_query)
        : t(text), open(open_containers), query(walk_query) {
        if constexpr (Query::reads_blocks) query.kernel = &kernel;
    }

    // The block at `base`; where the text ends, its last bytes padded with
    // spaces, which change no string and start no token.
    const unsigned char *block_at(int64_t base) {
        if (base + BLOCK <= t.len) return t.data + base;
        return padded_tail(base);
    }

    // Out of line: once per walk, and kept out of the registers of the loop.
    __attribute__((noinline)) const unsigned char *padded_tail(int64_t base) {
        if (base < t.len) kernel.pad(tail, t.data + base, t.len - base);
        else kernel.pad(tail, t.data, 0);
        return tail;
    }

    // The noted reading's first place where the standard one reads otherwise.
    void note(int64_t pos) {
        if (query.departure < 0 || pos < query.departure) query.departure = pos;
    }
    void note_bits(uint64_t bits, int64_t base) {
        if (bits != 0) note(base + __builtin_ctzll(bits));
    }

    // What the readings other than the lenient one ask of strings: no raw
    // control byte, escapes of the allowed letters, \u with four hex digits
    // (standard), and well-formed UTF-8. The bits where a block breaks it.
    __attribute__((always_inline)) uint64_t string_faults(const unsigned char *bytes, const block_masks &m,
                                                          uint64_t escaped, uint64_t strings) {
        // No branch: the check is cheap, and off the scan's critical path.
        uint64_t found = kernel.below_space(bytes) & strings;
        uint64_t escapes = escaped & strings;
        if ((escapes | more.hex) != 0) {
            escape_masks e = kernel.escapes(bytes);
            if constexpr (R == rules::standard) {
                uint64_t u = escapes & e.u;
                uint64_t hex_digits = (u << 1) | (u << 2) | (u << 3) | (u << 4) | more.hex;
                more.hex = (u >> 60) | (u >> 61) | (u >> 62) | (u >> 63);
                found |= (escapes & ~e.standard) | (hex_digits & ~e.hex);
            } else {
                found |= escapes & ~e.alike;
            }
        }
        if (m.high != 0 || utf8.open()) {
            found |= kernel.utf8_faults(bytes, &utf8);
        } else {
            kernel.utf8_ascii(&utf8);
        }
        return found;
    }

    // The noted reading's numbers that the standard reading reads otherwise
    // though the lenient rules hold: a lone '-', -0, a leading zero, and
    // runs of 19 digits or more, which may wrap.
    __attribute__((always_inline)) uint64_t number_departures(const unsigned char *bytes, uint64_t number,
                                                              uint64_t starts, const scalar_masks &s) {
        uint64_t digits = s.digit & number;
        uint64_t zero = kernel.zero(bytes) & digits;
        uint64_t after_minus = ((starts & s.minus) << 1) | more.minus_start;
        uint64_t lead_zero = ((starts & digits) | (after_minus & digits)) & zero;
        uint64_t found =
            (after_minus & ~digits) | (after_minus & zero) | (((lead_zero << 1) | more.lead_zero) & digits);
        found |= long_digit_runs(digits);
        int leading = digits == ~uint64_t{0} ? 64 : __builtin_ctzll(~digits);
        if (digit_run + leading > CANONICAL_DIGITS && leading > 0) found |= 1;
        digit_run = (digits >> 63) == 0 ? 0 : (leading == 64 ? digit_run + 64 : __builtin_clzll(~digits));
        more.minus_start = (starts & s.minus) >> 63;
        more.lead_zero = lead_zero >> 63;
        return found;
    }

    // Reads the block at `base`: its masks, its token starts, and the scalar
    // rules. In the lenient readings a run that reaches the next block is held
    // back until the next block shows where it ends, and a broken run ends
    // the tokens that can be read.
    __attribute__((always_inline)) uint64_t read_block(int64_t base) {
        const unsigned char *bytes = block_at(base);
        block_masks m = kernel.classify(bytes);
        uint64_t escaped = escaped_bits(m.backslash, &escape);
        uint64_t quotes = m.quote & ~escaped;
        uint64_t strings = kernel.prefix_xor(quotes) ^ in_string;
        in_string = static_cast<uint64_t>(static_cast<int64_t>(strings) >> 63);
        uint64_t outside = ~strings;
        uint64_t runs = ~(m.ws | m.quote | m.structural) & outside;
        uint64_t run_starts = runs & ~((runs << 1) | scalar);
        uint64_t tokens = (m.structural & outside) | (quotes & strings) | run_starts;

        if constexpr (R == rules::standard) faults |= string_faults(bytes, m, escaped, strings);
        if constexpr (R == rules::noted) note_bits(string_faults(bytes, m, escaped, strings), base);

        scalar_masks s{0, 0, 0, 0};
        uint64_t pending = runs | cover;
        if constexpr (R == rules::standard) pending |= more.fractions;
        if constexpr (R == rules::noted) pending |= more.minus_start | more.lead_zero | (digit_run != 0 ? 1 : 0);
        if (pending != 0) {
            s = kernel.scalars(bytes);
            uint64_t lit4 = run_starts & s.lit4, lit5 = run_starts & s.lit5;
            uint64_t literal = cover, after_literal = stop;
            cover = 0;
            stop = 0;
            if ((lit4 | lit5) != 0) {
                literal |= lit4 | (lit4 << 1) | (lit4 << 2) | (lit4 << 3) | lit5 | (lit5 << 1) | (lit5 << 2) |
                           (lit5 << 3) | (lit5 << 4);
                after_literal |= (lit4 << 4) | (lit5 << 5);
                if (((lit4 | lit5) >> 59) != 0) {
                    // A literal in the last five bytes goes on in the next block.
                    cover = (lit4 >> 63) | (lit4 >> 62) | (lit4 >> 61) | (lit5 >> 63) | (lit5 >> 62) |
                            (lit5 >> 61) | (lit5 >> 60);
                    stop = (lit4 >> 60) | (lit5 >> 59);
                }
            }
            uint64_t number = runs & ~literal;
            uint64_t broken = (run_starts & ~(s.digit | s.minus | s.lit4 | s.lit5)) | (literal & ~runs) |
                              (after_literal & runs) | (m.backslash & runs);
            if constexpr (R == rules::standard) {
                // Most blocks hold integers alone, which the grammar cannot
                // break here (a leading zero shows at the number's start).
                uint64_t digits = s.digit & number;
                if (number == digits && more.fractions == 0) {
                    faults |= broken;
                    more.digit = digits >> 63;
                } else {
                    faults |= broken | number_faults(number, run_starts & number, runs, s.digit, s.minus,
                                                     kernel.numbers(bytes), &more);
                }
            } else {
                broken |= number & ~run_starts & ~s.digit;
                if constexpr (R == rules::noted) {
                    note_bits(number_departures(bytes, number, run_starts & number, s), base);
                }
                if (broken != 0) {
                    // The run is read again from its start.
                    uint64_t starts = run_starts & bits_below(__builtin_ctzll(broken) + 1);
                    anomaly = starts != 0 ? base + highest_bit(starts) : waiting;
                    tokens &= anomaly >= base ? bits_below(static_cast<int>(anomaly - base)) : 0;
                }
            }
        } else {
            stop = 0;
        }
        if constexpr (R != rules::standard) {
            // The run that waited ends here unless it fills the block; it is
            // read first, unless it is the one that broke.
            if (waiting >= 0 && runs != ~uint64_t{0}) {
                if (anomaly != waiting) held = waiting;
                waiting = -1;
            }
            if (anomaly < 0 && (runs >> 63) != 0 && run_starts != 0) {
                int last = highest_bit(run_starts);
                waiting = base + last;
                tokens &= ~(uint64_t{1} << last);
            }
        }
        scalar = runs >> 63;
        if (Query::reads_blocks) facts = {bytes, base, strings, escaped, m.ws & outside, runs, run_starts, s};
        return tokens;
    }

    // The first token from the blocks after the one at *base: the query reads
    // the block just walked, and a run held back is read before the new
    // block's tokens. -1 when there is none: at an anomaly, at the end of the
    // text, or when the query failed.
    __attribute__((always_inline)) int64_t next_block(int64_t *base, uint64_t *tokens) {
        for (;;) {
            if (anomaly >= 0 || *base + BLOCK > t.len) return -1;
            if (query.block(t, facts, BLOCK)) {
                failed = true;
                return -1;
            }
            *base += BLOCK;
            *tokens = read_block(*base);
            if (held >= 0) {
                int64_t p = held;
                held = -1;
                return p;
            }
            if (*tokens != 0) {
                int64_t p = *base + __builtin_ctzll(*tokens);
                *tokens &= *tokens - 1;
                return p;
            }
        }
    }

    // The end of a walk that read its value whole, `end` being the position
    // after it: the query reads the last block up to there.
    int64_t finish(int64_t base, int64_t end) {
        if (query.block(t, facts, static_cast<int>(end - base))) return OUT_OF_MEMORY;
        if (R == rules::standard && faults != 0) return NOT_JSON;
        return end;
    }

    // Hands over to the lenient walk at `pos`, the query having read the
    // block up to there; the standard reading ends there instead.
    __attribute__((noinline)) int64_t hand_over(int64_t base, uint64_t kinds, int64_t depth, step s, int64_t pos) {
        if (R == rules::standard) return NOT_JSON;
        if (R == rules::noted) note(pos);
        if (pos >= base && query.block(t, facts, static_cast<int>(pos - base))) return OUT_OF_MEMORY;
        open->top = kinds;
        open->depth = depth;
        return lenient_walk(t, s, pos, open, query.sink);
    }

    // Where the walk goes when no token is left, `s` being what it expected.
    __attribute__((noinline)) int64_t out_of_tokens(int64_t base, uint64_t kinds, int64_t depth, resume_at resume) {
        if (failed) return OUT_OF_MEMORY;
        if (resume == resume_at::after_top) {
            // A top-level scalar that only whitespace follows.
            if (in_string != 0 || faults != 0) return NOT_JSON;
            return finish(base, t.len);
        }
        if (R == rules::standard) return NOT_JSON;
        step s = resume == resume_at::after_value                                  ? step::after_value
                 : resume == resume_at::colon                                      ? step::at_colon
                 : resume == resume_at::key || resume == resume_at::first_key ? step::at_key
                                                                                   : step::at_value;
        if (anomaly >= 0) return hand_over(base, kinds, depth, s, anomaly);
        const int64_t len = t.len;
        if (in_string != 0) {
            // The last token was a string that runs to the end: it ends one
            // past the end, or two past it after a lone backslash.
            int64_t backslashes = 0;
            while (backslashes < len && t.data[len - 1 - backslashes] == '\\') backslashes++;
            bool lone_backslash = (backslashes & 1) != 0;
            if (R == rules::noted) note(len);
            if (query.block(t, facts, static_cast<int>(len - base))) return OUT_OF_MEMORY;
            query.unterminated_string(lone_backslash);
            open->top = kinds;
            open->depth = depth;
            return lenient_walk(t, s, len + (lone_backslash ? 1 : 0) + 1, open, query.sink);
        }
        return hand_over(base, kinds, depth, s, len);
    }

    // Walks the value that starts at `start`: a container in every reading,
    // or any value in the standard one. Gives what the lenient walk would
    // give for it with the query's sink (the position after it, STOPPED or
    // OUT_OF_MEMORY), or NOT_JSON in the standard reading.
    __attribute__((always_inline)) int64_t run(int64_t start) {
        const unsigned char *d = t.data;
        uint64_t kinds = 0; // the innermost 64 open containers, innermost at bit 0; 1 = object
        int64_t depth = 0;
        int64_t base = start;
        uint64_t tokens = read_block(start);
        int64_t p = base + __builtin_ctzll(tokens); // the value's first byte starts a token
        tokens &= tokens - 1;
        unsigned char ch = d[p];
        unsigned char kind;
        resume_at resume;
        if (VALUE_START.of[ch] != OTHER) {
            if (VALUE_START.of[ch] == LITERAL ? !spelt_out(t, p) : (ch != '"' && leading_zero(t, p))) return NOT_JSON;
            goto after_top;
        }
        goto value_at_p;

    value:
        if (tokens == 0) {
            resume = resume_at::value;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    value_at_p:
        ch = d[p];
        kind = VALUE_START.of[ch];
        if (kind != OTHER) {
            // Strings and checked scalar runs first: they are most values.
            if constexpr (R == rules::standard) {
                if (kind == LITERAL ? !spelt_out(t, p) : ch <= '0' && ch != '"' && leading_zero(t, p)) return NOT_JSON;
            }
            if constexpr (R == rules::noted) {
                if (kind == LITERAL && !spelt_out(t, p)) note(p);
            }
            goto after_value;
        }
        if (ch == '{' || ch == '[') {
            bool is_object = ch == '{';
            if ((depth & 63) == 0 && depth != 0) {
                if (!open->keep(kinds, depth)) return OUT_OF_MEMORY;
                kinds = 0;
            }
            kinds = (kinds << 1) | (is_object ? 1 : 0);
            depth += 1;
            if constexpr (Query::tracks_containers) {
                if (query.opened(t, p, is_object, depth)) return STOPPED;
            }
            if (is_object) goto first_key;
            goto first_value;
        }
        // A byte no value starts with.
        return hand_over(base, kinds, depth, step::at_value, p);

    first_value:
        if (tokens == 0) {
            resume = resume_at::first_value;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    first_value_at_p:
        if (d[p] == ']') goto close;
        goto value_at_p;

    first_key:
        if (tokens == 0) {
            resume = resume_at::first_key;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    first_key_at_p:
        if (d[p] == '}') goto close;
        goto key_at_p;

    key:
        if (tokens == 0) {
            resume = resume_at::key;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    key_at_p:
        if (d[p] != '"') return hand_over(base, kinds, depth, step::at_key, p);
        if constexpr (Query::watches) {
            if (depth == query.watch_depth() && query.key(t, p)) return STOPPED;
        }
        if (tokens == 0) {
            resume = resume_at::colon;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    colon_at_p:
        if (d[p] != ':') return hand_over(base, kinds, depth, step::at_colon, p);
        goto value;

    after_value:
        if (tokens == 0) {
            resume = resume_at::after_value;
            goto refill;
        }
        p = base + __builtin_ctzll(tokens);
        tokens &= tokens - 1;
    after_value_at_p:
        ch = d[p];
        if (ch == ',') {
            if constexpr (Query::watches) {
                if (depth == query.watch_depth() && query.comma(t, p)) return STOPPED;
            }
            if ((kinds & 1) != 0) goto key;
            goto value;
        }
        // '}' is ']' with bit 5 set: the closer of the innermost container.
        if (ch != (']' | ((kinds & 1) << 5))) return hand_over(base, kinds, depth, step::after_value, p);
    close:
        kinds >>= 1;
        depth -= 1;
        if ((depth & 63) == 0) {
            if (depth == 0) return finish(base, p + 1);
            kinds = open->words[depth / 64 - 1];
        }
        if constexpr (Query::tracks_containers) {
            if (depth < query.watch_depth() && query.closed(depth, p)) return STOPPED;
        }
        goto after_value;

    after_top:
        if (tokens != 0) return NOT_JSON;
        resume = resume_at::after_top;
        goto refill;

    refill:
        // The one place where the walk reads the next block.
        p = next_block(&base, &tokens);
        if (p < 0) return out_of_tokens(base, kinds, depth, resume);
        switch (resume) {
        case resume_at::value: goto value_at_p;
        case resume_at::first_value: goto first_value_at_p;
        case resume_at::first_key: goto first_key_at_p;
        case resume_at::key: goto key_at_p;
        case resume_at::colon: goto colon_at_p;
        case resume_at::after_value: goto after_value_at_p;
        case resume_at::after_top: return NOT_JSON;
        }
        return NOT_JSON;
    }
};

} // namespace walk
