// SPDX-License-Identifier: MIT
// The lexical rules that more than one part of the engine reads, each
// written once: the literals' spellings, where the top-level value starts,
// what opens a container and when it is empty, where a member's value starts
// after its key, and the compact form of a string's bytes. The block scan
// reads the same rules bit-parallel (scan.h), held to these by the tests.
#pragma once

#include "json/engine.h"

// ---- Literals --------------------------------------------------------------------
struct literal_spelling {
    const char *text;
    int64_t len;
};

// The literal a run that starts with `first` ('t', 'f' or 'n') stands for:
// the lenient reading takes a run of t as true, of f as false, and of any
// other byte as null.
constexpr literal_spelling literal_of(unsigned char first) {
    return first == 't' ? literal_spelling{"true", 4} : first == 'f' ? literal_spelling{"false", 5}
                                                                      : literal_spelling{"null", 4};
}

// Whether the `left` bytes at `at` start with their literal, spelt out.
inline bool literal_spelt_out(const unsigned char *at, int64_t left) {
    literal_spelling l = literal_of(at[0]);
    return left >= l.len && memcmp(at, l.text, static_cast<size_t>(l.len)) == 0;
}

// ---- Values and containers -------------------------------------------------------
// Where the top-level value starts: the first byte that is not whitespace.
inline int64_t text_root(json_text t) { return find_non_ws(t.data, t.len, 0); }

inline bool container_at(json_text t, int64_t pos) {
    return pos < t.len && (t.data[pos] == '[' || t.data[pos] == '{');
}

// The closer of the container `opener` ('[' or '{') opens.
constexpr unsigned char closer_of(unsigned char opener) { return opener == '{' ? '}' : ']'; }

// Whether the container whose opener is at `pos` is empty: the first byte
// after the opener that is not whitespace, which *inside gets, is its closer.
inline bool empty_container(json_text t, int64_t pos, int64_t *inside) {
    int64_t q = find_non_ws(t.data, t.len, pos + 1);
    *inside = q;
    return q < t.len && t.data[q] == closer_of(t.data[pos]);
}
inline bool empty_container(json_text t, int64_t pos) {
    int64_t inside;
    return empty_container(t, pos, &inside);
}

// Where the value of a member starts, its key's body ending at `key_end`:
// the byte there is taken as the key's closing quote, and the next one that
// is not whitespace as the ':', whatever they are.
inline int64_t member_value_at(json_text t, int64_t key_end) {
    return find_non_ws(t.data, t.len, find_non_ws(t.data, t.len, key_end + 1) + 1);
}

// ---- Compact strings -------------------------------------------------------------
// What the byte after a backslash stands for in the lenient reading.
constexpr unsigned char unescaped(unsigned char letter) {
    return letter == 'n' ? '\n' : letter == 'r' ? '\r' : letter == 't' ? '\t' : letter;
}

// Bytes a string body cannot be copied through unchanged with: the escape
// introducer and the bytes whose compact form is not themselves.
constexpr bool needs_care(unsigned char c) {
    return c == '\\' || c == '"' || c == '\t' || c == '\n' || c == '\r' || c == 0;
}

// The compact form of one decoded byte of a string, into `out`: TAB, LF,
// CR, quote and backslash as their pairs, NUL dropped, any other byte as it
// is. Gives its length, 0 to 2.
constexpr int compact_byte(unsigned char byte, unsigned char out[2]) {
    switch (byte) {
    case '\t': out[0] = '\\', out[1] = 't'; return 2;
    case '\n': out[0] = '\\', out[1] = 'n'; return 2;
    case '\r': out[0] = '\\', out[1] = 'r'; return 2;
    case '"': out[0] = '\\', out[1] = '"'; return 2;
    case '\\': out[0] = '\\', out[1] = '\\'; return 2;
    case 0: return 0;
    default: out[0] = byte; return 1;
    }
}

// Each decoded byte of a string body, as the lenient reading decodes it: a
// backslash takes the byte after it, which stands for itself but n, r and
// t; a backslash at the body's end stands for itself.
template <typename Each> void for_each_decoded(body_range body, Each each) {
    for (int64_t i = 0; i < body.len; i++) {
        unsigned char byte = body.data[i];
        if (byte == '\\' && i + 1 < body.len) byte = unescaped(body.data[++i]);
        if (!each(byte)) return;
    }
}
