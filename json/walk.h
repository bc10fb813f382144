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
inline bool spelt_out(json_text t, int64_t pos) { return literal_spelt_out(t.data + pos, t.len - pos); }

// Whether the number at `pos`, in the standard reading, starts with a zero
// followed by a digit: the one fault of a run of digits.
inline bool leading_zero(json_text t, int64_t pos) {
    if (t.data[pos] == '-') pos++;
    return pos + 1 < t.len && t.data[pos] == '0' && t.data[pos + 1] >= '0' && t.data[pos + 1] <= '9';
}

// Where the walk resumes once the next block is read.
enum class resume_at : unsigned char { value, first_value, first_key, key, colon, after_value, after_top };

// The walk of one kernel, under one reading's rules, for one query.
template <typename K, rules R, typename Query> struct walker {
    json_text t;
    open_stack *open;
    Query &query;
    block_scan<K, R, Query::reads_blocks> scan;
    bool failed = false;  // the query ran out of memory
    // The standard reading, for a query that reads no blocks, scans one
    // block ahead of the walk: nothing the walk does feeds the scan, so the
    // next block's scan runs beside this block's walk. The scan keeps where
    // its rules first break, which a block read ahead cannot move before the
    // value's end.
    static constexpr bool reads_ahead = R == rules::standard && !Query::reads_blocks;
    uint64_t ahead_tokens = 0; // the tokens of the block after the one walked
    bool has_ahead = false;    // whether the text holds that block

    walker(json_text text, open_stack *open_containers, Query &walk_query)
        : t(text), open(open_containers), query(walk_query), scan(text, &walk_query.departure) {
        if constexpr (Query::reads_blocks) query.kernel = &scan.kernel;
    }

    // The first token from the blocks after the one at *base: the query reads
    // the block just walked, and a run held back is read before the new
    // block's tokens. -1 when there is none: at an anomaly, at the end of the
    // text, or when the query failed.
    __attribute__((always_inline)) int64_t next_block(int64_t *base, uint64_t *tokens) {
        if constexpr (reads_ahead) {
            for (;;) {
                if (!has_ahead) return -1;
                *base += BLOCK;
                *tokens = ahead_tokens;
                read_ahead(*base);
                if (*tokens != 0) {
                    int64_t p = *base + __builtin_ctzll(*tokens);
                    *tokens &= *tokens - 1;
                    return p;
                }
            }
        }
        for (;;) {
            if (scan.anomaly >= 0 || *base + BLOCK > t.len) return -1;
            if (query.block(t, scan.facts, BLOCK)) {
                failed = true;
                return -1;
            }
            *base += BLOCK;
            *tokens = scan.read_block(*base);
            if (scan.held >= 0) {
                int64_t p = scan.held;
                scan.held = -1;
                return p;
            }
            if (*tokens != 0) {
                int64_t p = *base + __builtin_ctzll(*tokens);
                *tokens &= *tokens - 1;
                return p;
            }
        }
    }

    // Scans the block after the one at `base`, if the text holds it.
    __attribute__((always_inline)) void read_ahead(int64_t base) {
        has_ahead = base + BLOCK <= t.len;
        if (has_ahead) ahead_tokens = scan.read_block(base + BLOCK);
    }

    // The end of a walk that read its value whole, `end` being the position
    // after it: the query reads the last block up to there. What the block
    // holds past the value is not the value's.
    int64_t finish(int64_t base, int64_t end) {
        if (query.block(t, scan.facts, static_cast<int>(end - base))) return OUT_OF_MEMORY;
        if (R == rules::standard && scan.fault >= 0 && scan.fault < end) return NOT_JSON;
        return end;
    }

    // Hands over to the lenient walk at `pos`, the query having read the
    // block up to there; the standard reading ends there instead.
    __attribute__((noinline)) int64_t hand_over(int64_t base, uint64_t kinds, int64_t depth, step s, int64_t pos) {
        if (R == rules::standard) return NOT_JSON;
        if (R == rules::noted) scan.note(pos);
        if (pos >= base && query.block(t, scan.facts, static_cast<int>(pos - base))) return OUT_OF_MEMORY;
        open->top = kinds;
        open->depth = depth;
        return lenient_walk(t, s, pos, open, query.sink);
    }

    // Where the walk goes when no token is left, `s` being what it expected.
    __attribute__((noinline)) int64_t out_of_tokens(int64_t base, uint64_t kinds, int64_t depth, resume_at resume) {
        if (failed) return OUT_OF_MEMORY;
        if (resume == resume_at::after_top) {
            // A top-level scalar that only whitespace follows: every block
            // read is the value's or its whitespace's.
            if (scan.in_string != 0 || scan.fault >= 0) return NOT_JSON;
            return finish(base, t.len);
        }
        if (R == rules::standard) return NOT_JSON;
        step s = resume == resume_at::after_value                                  ? step::after_value
                 : resume == resume_at::colon                                      ? step::at_colon
                 : resume == resume_at::key || resume == resume_at::first_key ? step::at_key
                                                                                   : step::at_value;
        if (scan.anomaly >= 0) return hand_over(base, kinds, depth, s, scan.anomaly);
        const int64_t len = t.len;
        if (scan.in_string != 0) {
            // The last token was a string that runs to the end: it ends one
            // past the end, or two past it after a lone backslash.
            int64_t backslashes = 0;
            while (backslashes < len && t.data[len - 1 - backslashes] == '\\') backslashes++;
            bool lone_backslash = (backslashes & 1) != 0;
            if (R == rules::noted) scan.note(len);
            if (query.block(t, scan.facts, static_cast<int>(len - base))) return OUT_OF_MEMORY;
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
        uint64_t tokens = scan.read_block(start);
        if constexpr (reads_ahead) read_ahead(start);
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
                if (kind == LITERAL && !spelt_out(t, p)) scan.note(p);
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
