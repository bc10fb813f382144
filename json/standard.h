// SPDX-License-Identifier: MIT
// The standard reading's values (RFC 8259), byte by byte: how a string
// decodes, where a scalar ends, and, for the noted lenient reading, whether
// a scalar reads alike in both readings. The block walk checks whole texts;
// these read single values that it has checked, or that a host asks about.
#pragma once

#include "json/engine.h"

// The value of a hex digit, or -1.
inline int32_t hex_value(unsigned char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The code point of the four hex digits at `digits`, or -1.
inline int32_t hex_code(const unsigned char *digits) {
    int32_t code = 0;
    for (int i = 0; i < 4; i++) {
        int32_t v = hex_value(digits[i]);
        if (v < 0) return -1;
        code = code * 16 + v;
    }
    return code;
}

// What the first byte of a UTF-8 character of two bytes or more says: how
// many bytes the character has, and the range of its second byte (the
// others are 0x80-0xBF), which keeps out overlong forms, surrogates and
// code points past U+10FFFF. Length 0: no such character starts with it.
struct utf8_lead {
    int length;
    unsigned char low, high;
};

inline utf8_lead utf8_lead_of(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF}; // no overlong form
    if (c == 0xED) return {3, 0x80, 0x9F}; // no surrogate
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF}; // no overlong form
    if (c == 0xF4) return {4, 0x80, 0x8F}; // nothing past U+10FFFF
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// Calls emit(byte) for each byte of the UTF-8 form of `code`.
template <typename Emit> void emit_utf8(int32_t code, Emit &emit) {
    if (code < 0x80) {
        emit(static_cast<unsigned char>(code));
    } else if (code < 0x800) {
        emit(static_cast<unsigned char>(0xC0 | (code >> 6)));
        emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        emit(static_cast<unsigned char>(0xE0 | (code >> 12)));
        emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else {
        emit(static_cast<unsigned char>(0xF0 | (code >> 18)));
        emit(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
        emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    }
}

// Decodes the escape whose backslash is at `i` of the `n` bytes at `b`,
// calling emit(byte) for each byte it stands for, and gives where what
// follows it starts: a high surrogate with its low one is one code point,
// a lone surrogate U+FFFD. A malformed escape (which the walk refuses)
// still decodes to some bytes, reading nothing past `n`.
template <typename Emit> int64_t decode_escape(const unsigned char *b, int64_t n, int64_t i, Emit &emit) {
    if (i + 1 >= n) {
        emit(b[i]);
        return i + 1;
    }
    unsigned char letter = b[i + 1];
    switch (letter) {
    case 'b': emit('\b'); return i + 2;
    case 'f': emit('\f'); return i + 2;
    case 'n': emit('\n'); return i + 2;
    case 'r': emit('\r'); return i + 2;
    case 't': emit('\t'); return i + 2;
    case 'u': break;
    default: emit(letter); return i + 2;
    }
    int32_t code = i + 6 <= n ? hex_code(b + i + 2) : -1;
    if (code < 0) {
        emit(letter);
        return i + 2;
    }
    int64_t next = i + 6;
    if (code >= 0xD800 && code <= 0xDBFF && next + 6 <= n && b[next] == '\\' && b[next + 1] == 'u') {
        int32_t low = hex_code(b + next + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            next += 6;
        }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    emit_utf8(code, emit);
    return next;
}

// Decodes a string body as standard JSON does, calling emit(byte) for each
// byte.
template <typename Emit> void decode_standard(body_range body, Emit &emit) {
    for (int64_t i = 0; i < body.len;) {
        if (body.data[i] == '\\') {
            i = decode_escape(body.data, body.len, i, emit);
        } else {
            emit(body.data[i]);
            i++;
        }
    }
}

// Where the scalar at `pos` of a standard text ends: after a string's
// closing quote, a number's last byte, or a literal's.
int64_t standard_scalar_end(json_text t, int64_t pos);

// Appends the decoded bytes of a string body.
void write_standard_string(string_builder *out, body_range body);

// For the noted reading: whether the value at `pos`, when it is a scalar,
// reads alike in both readings (a number in canonical text, a
// literal spelt out, a string with no escape but \" \\ \/ \n \r \t, no raw
// control byte and well-formed UTF-8), the lenient reading's scalar run
// being the whole scalar. Containers are taken as alike: their walk notes
// what differs.
bool scalar_reads_alike(json_text t, int64_t pos);
