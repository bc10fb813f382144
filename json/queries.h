// SPDX-License-Identifier: MIT
// Queries: what the block walk (walk.h) answers as it goes. Each holds the
// sink the lenient walk continues with (lenient.h), and says what it reads:
//  - watches: key() and comma() at the depth watch_depth() (1: the items of
//    the container the walk started in); true stops the walk;
//  - tracks_containers: opened() when a container opens, closed() when the
//    depth falls below watch_depth(); true stops the walk;
//  - reads_blocks: block() gets the bits of each checked block below
//    `limit`; true when out of memory;
//  - unterminated_string(): the text ended inside a string.
// `departure` is where the noted reading first met something the standard
// reading reads otherwise.
#pragma once

#include "json/paths.h"
#include "json/walk.h"

namespace walk {

// What a query that does not look at something does with it.
struct quiet_query {
    static constexpr bool reads_blocks = false;
    static constexpr bool watches = false;
    static constexpr bool tracks_containers = false;
    int64_t departure = -1;
    static constexpr int64_t watch_depth() { return 1; }
    bool key(json_text, int64_t) { return false; }
    bool comma(json_text, int64_t) { return false; }
    bool opened(json_text, int64_t, bool, int64_t) { return false; }
    bool closed(int64_t, int64_t) { return false; }
    bool block(json_text, const block_facts &, int) { return false; }
    void unterminated_string(bool) {}
};

struct skip_query : quiet_query {
    skip_sink sink;
};

struct member_query : quiet_query {
    static constexpr bool watches = true;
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
        sink.found = member_value_at(t, key_end);
        return true;
    }
};

struct count_query : quiet_query {
    static constexpr bool watches = true;
    count_sink sink;
    bool comma(json_text t, int64_t at) { return sink.at_comma(t, at); }
};

struct element_query : quiet_query {
    static constexpr bool watches = true;
    element_sink sink;
    bool comma(json_text t, int64_t at) { return sink.at_comma(t, at); }
};

// Follows compiled paths (paths.h), at the depth of the innermost container
// it watches.
struct path_query : quiet_query {
    static constexpr bool watches = true;
    static constexpr bool tracks_containers = true;
    path_sink sink;

    explicit path_query(path_match *match) : sink{match} {}
    int64_t watch_depth() const { return sink.match->watch; }
    // Keys whose first byte no step's key starts with are passed over here.
    // Where the member's value starts is found only for a key that matches.
    bool key(json_text t, int64_t quote) {
        int64_t start = quote + 1;
        // A key that runs to the end of the text is empty there.
        unsigned char first = start < t.len ? t.data[start] : '"';
        if (!sink.match->may_match_key(first)) return false;
        return sink.at_member(t, start, find_string_end(t.data, t.len, start), -1);
    }
    bool comma(json_text t, int64_t at) { return sink.match->counts_elements && sink.at_comma(t, at); }
    bool opened(json_text t, int64_t at, bool is_object, int64_t depth) {
        return at == sink.match->descend_at && sink.opened(t, at, is_object, depth);
    }
    bool closed(int64_t depth, int64_t at) { return sink.closed(depth, at); }
};

// Writes the compact form of the lenient reading: each block's bytes minus
// the whitespace outside strings, packed by the kernel, with the few tokens
// whose form changes written one by one: escapes other than the five kept
// ones, raw TAB, LF, CR and NUL in strings, numbers not in canonical form and
// literals not spelt out. A scalar run cut by a block's end waits for its end.
template <typename K> struct render_query : quiet_query {
    static constexpr bool reads_blocks = true;
    render_sink sink;
    const K *kernel = nullptr; // the walk's, with its constants
    int64_t pending_run = -1; // start of a scalar run not yet written

    explicit render_query(string_builder *out) : sink(out) {}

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
            // Control bytes in strings are rare: the block's facts tell
            // whether it has any before four compares tell which.
            if ((f.below_space & strings) != 0) string_care = kernel->control(f.bytes);
            if ((f.escaped & strings) != 0) string_care |= f.escaped & ~kernel->plain_escape(f.bytes);
            string_care &= strings;
        }
        uint64_t runs = f.run_starts & keep;
        uint64_t number_care = 0;
        if (runs != 0) {
            // Each run is written whole: no carry from the block before.
            canonical_carry whole;
            number_care =
                non_canonical_bits(runs, f.scalars.digit & f.scalar, f.scalars.minus, kernel->zero(f.bytes), &whole);
        }
        uint64_t run_care = 0;
        for (; number_care != 0; number_care &= number_care - 1) {
            uint64_t starts = f.run_starts & bits_below(__builtin_ctzll(number_care) + 1);
            if (starts != 0) run_care |= uint64_t{1} << highest_bit(starts);
        }
        for (uint64_t literals = runs & (f.scalars.lit4 | f.scalars.lit5); literals != 0; literals &= literals - 1) {
            int at = __builtin_ctzll(literals);
            if (!literal_spelt_out(f.bytes + at, BLOCK - at)) run_care |= uint64_t{1} << at;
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
        out->len += kernel->compress(at, f.bytes, keep) - at;
        return true;
    }

    void write_run(json_text t, int64_t start, int64_t end) {
        unsigned char first = t.data[start];
        if (first == 't' || first == 'f' || first == 'n') {
            literal_spelling l = literal_of(first);
            put(sink.out, l.text, l.len);
        } else {
            write_number(sink.out, t, start, end);
        }
    }
};

// Writes the compact form of the standard reading: each block's bytes minus
// the whitespace outside strings, every other byte as written.
template <typename K> struct compact_query : quiet_query {
    static constexpr bool reads_blocks = true;
    render_sink sink; // never used: the standard reading hands over to no one
    const K *kernel = nullptr; // the walk's, with its constants

    explicit compact_query(string_builder *out) : sink(out) {}

    __attribute__((always_inline)) bool block(json_text t, const block_facts &f, int limit) {
        string_builder *out = sink.out;
        if (t.len - f.base < limit) limit = static_cast<int>(t.len - f.base);
        if (out->len + BLOCK >= out->cap && !sb_reserve(out, BLOCK)) return true;
        unsigned char *at = reinterpret_cast<unsigned char *>(out->buf) + out->len;
        out->len += kernel->compress(at, f.bytes, ~f.ws & bits_below(limit)) - at;
        return false;
    }
};

} // namespace walk
