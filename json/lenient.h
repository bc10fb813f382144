// SPDX-License-Identifier: MIT
// The lenient reading, byte by byte, from any point of a value: what the
// block walk hands over to where the text stops being well-formed, and
// what reads values that are not containers. One walk serves every
// operation: it tells a sink what it reads, and the sink writes it (render),
// ignores it (skip), or looks among the items of the containers it watches
// (members, counts, elements, paths) and may stop the walk there.
#pragma once

#include "json/lexical.h"

// Where the walk picks up: a value, a member key whose opening quote is
// taken to be at the position, the byte taken as the ':' after a key, or the
// separator or closer after a value that ended at the position.
enum class step : unsigned char { at_value, at_key, at_colon, after_value };

// Sinks. Every sink has all of these; the walk calls them in text order.
// The items watched are those of the open containers at depth `watching`
// (1: the items of the container the walk started in).

// Reads and writes nothing: where a value ends.
struct skip_sink {
    static constexpr bool writes = false;
    static constexpr bool watches = false;          // at_member() and at_comma() are called
    static constexpr bool tracks_containers = false; // opened() and closed() are called
    bool failed() const { return false; }
    bool watching(int64_t) const { return false; }
    bool at_member(json_text, int64_t, int64_t, int64_t) { return false; }
    bool at_comma(json_text, int64_t) { return false; }
    bool opened(json_text, int64_t, bool, int64_t) { return false; }
    bool closed(int64_t, int64_t) { return false; }
    void key(body_range) {}
    void colon() {}
    void string(body_range) {}
    void number(json_text, int64_t, int64_t) {}
    void fixed(const char *, int64_t) {}
    void open(bool) {}
    void close(bool) {}
    void comma() {}
};

// Writes the compact form.
struct render_sink : skip_sink {
    static constexpr bool writes = true;
    string_builder *out;
    explicit render_sink(string_builder *builder) : out(builder) {}
    bool failed() const { return out->buf == nullptr; }
    void key(body_range body) {
        write_string(out, body);
        put_char(out, ':');
    }
    void colon() { put_char(out, ':'); }
    void string(body_range body) { write_string(out, body); }
    void number(json_text t, int64_t pos, int64_t end) { write_number(out, t, pos, end); }
    void fixed(const char *text, int64_t n) { put(out, text, n); }
    void open(bool is_object) { put_char(out, is_object ? '{' : '['); }
    void close(bool is_object) { put_char(out, is_object ? '}' : ']'); }
    void comma() { put_char(out, ','); }
};

// Sinks that look among the items of the container the walk started in.
struct top_items_sink : skip_sink {
    static constexpr bool watches = true;
    bool watching(int64_t depth) const { return depth == 1; }
};

// Looks for the first top-level member whose raw key bytes equal `key`.
struct member_sink : top_items_sink {
    const unsigned char *key_bytes;
    int64_t key_len;
    bool never_closes;    // no key body that a closing quote ends can equal the key
    int64_t found = MISS; // where the matching member's value starts

    member_sink(const unsigned char *bytes, int64_t len) : key_bytes(bytes), key_len(len), never_closes(false) {
        // Escape pairs as a key body reads them: a quote outside a pair would
        // end the body, and a backslash left open at the end escapes what
        // follows.
        for (int64_t i = 0; i < len; i++) {
            if (bytes[i] == '\\') {
                if (++i == len) never_closes = true;
            } else if (bytes[i] == '"') {
                never_closes = true;
            }
        }
    }

    bool matches(json_text t, int64_t key_start, int64_t key_end) const {
        body_range body = body_of(t, key_start, key_end);
        return body.len == key_len && (key_len == 0 || memcmp(body.data, key_bytes, static_cast<size_t>(key_len)) == 0);
    }
    bool at_member(json_text t, int64_t key_start, int64_t key_end, int64_t value) {
        if (!matches(t, key_start, key_end)) return false;
        found = value;
        return true;
    }
};

// Counts the items of the top-level container after its first: one per
// separator at the top level.
struct count_sink : top_items_sink {
    int64_t separators = 0;
    bool at_comma(json_text, int64_t) {
        separators += 1;
        return false;
    }
};

// Finds where top-level item `index` (index >= 1) starts: after the
// index-th separator.
struct element_sink : top_items_sink {
    int64_t index = 0;
    int64_t separators = 0;
    int64_t found = MISS;
    bool at_comma(json_text t, int64_t comma) {
        separators += 1;
        if (separators != index) return false;
        found = find_non_ws(t.data, t.len, comma + 1);
        return true;
    }
};

// The lenient reading from `pos`, with the containers on `open` (the walk's
// own above them), until every container is closed: gives the position after
// the value, STOPPED or OUT_OF_MEMORY.
template <typename Sink>
__attribute__((noinline)) int64_t lenient_walk(json_text t, step s, int64_t pos, open_stack *open, Sink &sink) {
    const unsigned char *d = t.data;
    const int64_t len = t.len;
    int64_t p = pos;
    for (;;) {
        if (sink.failed()) return OUT_OF_MEMORY;
        if (s == step::at_key) {
            int64_t key_start = p + 1;
            int64_t key_end = find_string_end(d, len, key_start);
            int64_t value = member_value_at(t, key_end);
            if (Sink::watches && sink.watching(open->depth) && sink.at_member(t, key_start, key_end, value)) {
                return STOPPED;
            }
            sink.key(body_of(t, key_start, key_end));
            p = value;
            s = step::at_value;
        } else if (s == step::at_colon) {
            sink.colon();
            p = find_non_ws(d, len, p + 1);
            s = step::at_value;
        }
        if (s == step::at_value) {
            if (p >= len) {
                literal_spelling null = literal_of('n');
                sink.fixed(null.text, null.len);
            } else {
                unsigned char c = d[p];
                if (c == '"') {
                    int64_t end = find_string_end(d, len, p + 1);
                    sink.string(body_of(t, p + 1, end));
                    p = end + 1;
                } else if (c == '[' || c == '{') {
                    bool is_object = c == '{';
                    int64_t q;
                    if (empty_container(t, p, &q)) {
                        sink.fixed(is_object ? "{}" : "[]", 2);
                        p = q + 1;
                    } else {
                        if (!open->push(is_object)) return OUT_OF_MEMORY;
                        if (Sink::tracks_containers && sink.opened(t, p, is_object, open->depth)) return STOPPED;
                        sink.open(is_object);
                        p = q;
                        s = is_object ? step::at_key : step::at_value;
                        continue;
                    }
                } else if (c == '-' || (c >= '0' && c <= '9')) {
                    int64_t end = number_end(t, p);
                    sink.number(t, p, end);
                    p = end;
                } else {
                    // A run of t, f or n is its literal, whatever its bytes;
                    // any other byte is a null that consumes nothing.
                    literal_spelling l = literal_of(c);
                    sink.fixed(l.text, l.len);
                    if (c == 't' || c == 'f' || c == 'n') p += l.len;
                }
            }
        }
        // The value is complete: close the containers it completes. Any byte
        // but ',' is taken as the closer.
        s = step::after_value;
        for (;;) {
            if (open->depth == 0) return sink.failed() ? OUT_OF_MEMORY : p;
            int64_t q = find_non_ws(d, len, p);
            if (q < len && d[q] == ',') {
                sink.comma();
                if (Sink::watches && sink.watching(open->depth) && sink.at_comma(t, q)) return STOPPED;
                p = find_non_ws(d, len, q + 1);
                s = open->top_is_object() ? step::at_key : step::at_value;
                break;
            }
            sink.close(open->top_is_object());
            p = q < len ? q + 1 : q;
            open->pop();
            if (Sink::tracks_containers && sink.closed(open->depth, q)) return STOPPED;
        }
    }
}
