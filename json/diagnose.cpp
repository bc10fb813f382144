// SPDX-License-Identifier: MIT
// Where and why a text is not JSON; see diagnose.h. Each token is read by a
// function of its own, which gives where reading goes on or the fault that
// stops it; the walk between tokens knows what may come next.
#include "json/diagnose.h"

#include "json/engine.h"
#include "json/lexical.h"
#include "json/standard.h"

namespace {

// The end of a token, or the fault inside it: with QORJ_NO_FAULT, `at` is
// the byte after the token; else the fault's offset.
struct token_end {
    int64_t at;
    qorj_reason reason;
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

token_end read_escape(json_text t, int64_t backslash) {
    int64_t letter = backslash + 1;
    if (letter == t.len) return {letter, QORJ_END_IN_STRING};
    switch (t.data[letter]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return {letter + 1, QORJ_NO_FAULT};
    case 'u': break;
    default: return {letter, QORJ_BAD_ESCAPE};
    }
    for (int64_t digit = letter + 1; digit < letter + 5; digit++) {
        if (digit == t.len) return {digit, QORJ_END_IN_STRING};
        if (hex_value(t.data[digit]) < 0) return {digit, QORJ_BAD_UNICODE_ESCAPE};
    }
    return {letter + 5, QORJ_NO_FAULT};
}

// A character of two bytes or more: the fault is the first byte that no
// well-formed character continues with.
token_end read_utf8(json_text t, int64_t first) {
    utf8_lead lead = utf8_lead_of(t.data[first]);
    if (lead.length == 0) return {first, QORJ_BAD_UTF8};
    for (int64_t k = 1; k < lead.length; k++) {
        int64_t at = first + k;
        if (at == t.len) return {at, QORJ_END_IN_STRING};
        unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
        if (t.data[at] < low || t.data[at] > high) return {at, QORJ_BAD_UTF8};
    }
    return {first + lead.length, QORJ_NO_FAULT};
}

token_end read_string(json_text t, int64_t quote) {
    int64_t at = quote + 1;
    for (;;) {
        // The common bytes first: printable ASCII but the quote and the backslash.
        while (at < t.len && t.data[at] >= 0x20 && t.data[at] < 0x80 && t.data[at] != '"' && t.data[at] != '\\') at++;
        if (at == t.len) return {at, QORJ_END_IN_STRING};
        unsigned char c = t.data[at];
        if (c == '"') return {at + 1, QORJ_NO_FAULT};
        if (c < 0x20) return {at, QORJ_CONTROL_IN_STRING};
        token_end piece = c == '\\' ? read_escape(t, at) : read_utf8(t, at);
        if (piece.reason != QORJ_NO_FAULT) return piece;
        at = piece.at;
    }
}

int64_t digits_end(json_text t, int64_t at) {
    while (at < t.len && is_digit(t.data[at])) at++;
    return at;
}

// The digits that must come after '-', '.', 'e' or the exponent's sign.
token_end required_digits(json_text t, int64_t at) {
    if (at == t.len) return {at, QORJ_END_IN_NUMBER};
    if (!is_digit(t.data[at])) return {at, QORJ_NO_DIGIT};
    return {digits_end(t, at), QORJ_NO_FAULT};
}

// A number, to its last byte: whatever follows it is the walk's to judge,
// but a digit after a leading zero, which no number has.
token_end read_number(json_text t, int64_t start) {
    int64_t at = t.data[start] == '-' ? start + 1 : start;
    token_end part{at + 1, QORJ_NO_FAULT};
    if (at < t.len && t.data[at] == '0') {
        if (at + 1 < t.len && is_digit(t.data[at + 1])) return {at + 1, QORJ_LEADING_ZERO};
    } else {
        part = required_digits(t, at);
        if (part.reason != QORJ_NO_FAULT) return part;
    }
    at = part.at;
    if (at < t.len && t.data[at] == '.') {
        part = required_digits(t, at + 1);
        if (part.reason != QORJ_NO_FAULT) return part;
        at = part.at;
    }
    if (at < t.len && (t.data[at] == 'e' || t.data[at] == 'E')) {
        at++;
        if (at < t.len && (t.data[at] == '+' || t.data[at] == '-')) at++;
        part = required_digits(t, at);
    }
    return part;
}

token_end read_literal(json_text t, int64_t start, literal_spelling word) {
    for (int64_t k = 0; k < word.len; k++) {
        int64_t at = start + k;
        if (at == t.len) return {at, QORJ_END_IN_LITERAL};
        if (t.data[at] != static_cast<unsigned char>(word.text[k])) return {at, QORJ_BAD_LITERAL};
    }
    return {start + word.len, QORJ_NO_FAULT};
}

token_end read_scalar(json_text t, int64_t start) {
    unsigned char c = t.data[start];
    switch (c) {
    case '"': return read_string(t, start);
    case 't':
    case 'f':
    case 'n': return read_literal(t, start, literal_of(c));
    default: return c == '-' || is_digit(c) ? read_number(t, start) : token_end{start, QORJ_EXPECTED_VALUE};
    }
}

// What the walk expects at the next byte that is not whitespace.
enum class next_token { value, first_item, key, colon, after_value };

// Whether `c` closes the innermost open container.
bool closes(const open_stack &open, unsigned char c) {
    return open.depth > 0 && c == (open.top_is_object() ? '}' : ']');
}

// The reason a text that ends where the walk is gives.
qorj_reason end_reason(const open_stack &open, next_token expected) {
    if (open.depth > 0) return QORJ_END_IN_CONTAINER;
    return expected == next_token::after_value ? QORJ_NO_FAULT : QORJ_EMPTY_TEXT;
}

// The reason a byte that cannot come after a value gives.
qorj_reason after_value_reason(const open_stack &open) {
    if (open.depth == 0) return QORJ_TRAILING_CONTENT;
    return open.top_is_object() ? QORJ_EXPECTED_OBJECT_COMMA : QORJ_EXPECTED_ARRAY_COMMA;
}

} // namespace

bool standard_fault(json_text t, json_fault *fault) {
    open_stack open;
    next_token expected = next_token::value;
    int64_t at = 0;
    for (;;) {
        at = find_non_ws(t.data, t.len, at);
        if (at == t.len) {
            *fault = {at, end_reason(open, expected)};
            return true;
        }
        unsigned char c = t.data[at];
        // A container's first item may be its closer, which no other item may be.
        if (expected == next_token::first_item) {
            if (closes(open, c)) {
                open.pop();
                at++;
                expected = next_token::after_value;
                continue;
            }
            expected = open.top_is_object() ? next_token::key : next_token::value;
        }
        token_end token{at + 1, QORJ_NO_FAULT};
        switch (expected) {
        case next_token::value:
            if (c == '[' || c == '{') {
                if (!open.push(c == '{')) return false;
                expected = next_token::first_item;
            } else {
                token = read_scalar(t, at);
                expected = next_token::after_value;
            }
            break;
        case next_token::key:
            token = c == '"' ? read_string(t, at) : token_end{at, QORJ_EXPECTED_KEY};
            expected = next_token::colon;
            break;
        case next_token::colon:
            if (c != ':') token = {at, QORJ_EXPECTED_COLON};
            expected = next_token::value;
            break;
        case next_token::after_value:
            if (closes(open, c)) {
                open.pop();
            } else if (open.depth > 0 && c == ',') {
                expected = open.top_is_object() ? next_token::key : next_token::value;
            } else {
                token = {at, after_value_reason(open)};
            }
            break;
        case next_token::first_item: break; // taken as a key or a value above
        }
        if (token.reason != QORJ_NO_FAULT) {
            *fault = {token.at, token.reason};
            return true;
        }
        at = token.at;
    }
}
