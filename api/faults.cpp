// SPDX-License-Identifier: MIT
// Where and why a text is not JSON, as a qorj_error: the standard reading's
// fault from json/diagnose.h; the lenient reading's from where its value
// ends; the line and column of an offset.
#include <string.h>

#include "api/api.h"
#include "json/diagnose.h"
#include "json/lenient.h"

namespace {

// Which token of a lenient value runs past the end of the text. The lenient
// reading takes a string's bytes to its closing quote, a literal's by its
// first letter, and the byte after a key's closing quote as the ':', so
// that a string, a literal or a member cut off by the end reads on past it.
// The walk tells where each value and key starts; what runs past is the
// first one to.
struct cut_sink : skip_sink {
    static constexpr bool watches = true;
    static constexpr bool tracks_containers = true;
    json_text t;
    qorj_reason reason = QORJ_NO_FAULT;
    int64_t after_comma = -1; // an element's start, or a key's: a member then claims it

    explicit cut_sink(json_text text) : t(text) {}

    void cut(qorj_reason why) {
        if (reason == QORJ_NO_FAULT) reason = why;
    }
    void value(int64_t at) {
        if (at >= t.len) return;
        switch (t.data[at]) {
        case '"':
            if (find_string_end(t.data, t.len, at + 1) >= t.len) cut(QORJ_END_IN_STRING);
            break;
        case 't':
        case 'n':
            if (at + 4 > t.len) cut(QORJ_END_IN_LITERAL);
            break;
        case 'f':
            if (at + 5 > t.len) cut(QORJ_END_IN_LITERAL);
            break;
        default: break;
        }
    }
    void element_after_comma() {
        if (after_comma >= 0) value(after_comma);
        after_comma = -1;
    }

    bool watching(int64_t) const { return true; }
    bool at_member(json_text, int64_t, int64_t key_end, int64_t at) {
        after_comma = -1;
        if (key_end >= t.len) cut(QORJ_END_IN_STRING);
        else if (at > t.len) cut(QORJ_END_IN_CONTAINER); // no byte left for the ':'
        else value(at);
        return false;
    }
    bool at_comma(json_text, int64_t comma) {
        element_after_comma();
        after_comma = find_non_ws(t.data, t.len, comma + 1);
        return false;
    }
    bool opened(json_text, int64_t at, bool is_object, int64_t) {
        element_after_comma();
        if (!is_object) value(find_non_ws(t.data, t.len, at + 1));
        return false;
    }
    bool closed(int64_t, int64_t) {
        element_after_comma();
        return false;
    }
};

} // namespace

const char *reason_message(qorj_reason reason) {
    switch (reason) {
    case QORJ_NO_FAULT: return "";
    case QORJ_EXPECTED_VALUE: return "expected a value";
    case QORJ_EXPECTED_ARRAY_COMMA: return "expected ',' or ']' after an array element";
    case QORJ_EXPECTED_OBJECT_COMMA: return "expected ',' or '}' after an object member";
    case QORJ_EXPECTED_COLON: return "expected ':' after an object key";
    case QORJ_EXPECTED_KEY: return "expected a string as an object key";
    case QORJ_TRAILING_CONTENT: return "expected nothing but whitespace after the value";
    case QORJ_EMPTY_TEXT: return "no value: the text is empty or only whitespace";
    case QORJ_END_IN_STRING: return "the text ends inside a string";
    case QORJ_END_IN_NUMBER: return "the text ends inside a number";
    case QORJ_END_IN_LITERAL: return "the text ends inside true, false or null";
    case QORJ_END_IN_CONTAINER: return "the text ends with an array or object open";
    case QORJ_BAD_ESCAPE: return "a backslash before a letter JSON has no escape for";
    case QORJ_BAD_UNICODE_ESCAPE: return "\\u not followed by four hex digits";
    case QORJ_CONTROL_IN_STRING: return "a control byte in a string, not escaped";
    case QORJ_BAD_UTF8: return "bytes that are not UTF-8";
    case QORJ_LEADING_ZERO: return "a number with a leading zero";
    case QORJ_NO_DIGIT: return "expected a digit";
    case QORJ_BAD_LITERAL: return "expected true, false or null";
    }
    return "unknown";
}

qorj_error no_fault(void) { return {QORJ_NO_FAULT, "", 0, 0, 0}; }

qorj_error fault_at(json_text t, int64_t offset, qorj_reason reason) {
    // Lines end at LF; a column counts bytes from the line's first, at 1.
    size_t line = 1;
    int64_t line_start = 0;
    for (;;) {
        const void *feed = memchr(t.data + line_start, '\n', static_cast<size_t>(offset - line_start));
        if (feed == nullptr) break;
        line += 1;
        line_start = static_cast<const unsigned char *>(feed) - t.data + 1;
    }
    return {reason, reason_message(reason), static_cast<size_t>(offset), line,
            static_cast<size_t>(offset - line_start) + 1};
}

bool standard_error(json_text t, qorj_error *error) {
    json_fault fault;
    if (!standard_fault(t, &fault)) return false;
    *error = fault_at(t, fault.offset, fault.reason);
    return true;
}

bool lenient_error(json_text t, int64_t value_end, qorj_error *error) {
    if (t.len == 0) {
        *error = fault_at(t, 0, QORJ_EMPTY_TEXT);
        return true;
    }
    if (value_end <= t.len) {
        *error = fault_at(t, find_non_ws(t.data, t.len, value_end), QORJ_TRAILING_CONTENT);
        return true;
    }
    // Read again, byte by byte, for what the end of the text cut off.
    int64_t root = text_root(t);
    cut_sink sink(t);
    sink.value(root);
    open_stack open;
    if (lenient_walk(t, step::at_value, root, &open, sink) == OUT_OF_MEMORY) return false;
    sink.element_after_comma();
    *error = fault_at(t, t.len, sink.reason == QORJ_NO_FAULT ? QORJ_END_IN_CONTAINER : sink.reason);
    return true;
}
