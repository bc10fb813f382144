// SPDX-License-Identifier: MIT
// A text as both engines read it: its bytes and length, and the bytes of a
// string or key body within it.
#pragma once

#include <stdint.h>

#include "qor_json.h"

struct json_text {
    const unsigned char *data;
    int64_t len;
};

// The bytes of a text record: a null record, a null `data` or a negative
// length read as the empty text.
json_text text_of(const rt_string *s);

// Bytes of a string or key body, clamped to the text: a body may end, and a
// key may start, one byte past the end.
struct body_range {
    const unsigned char *data;
    int64_t len;
};

inline body_range body_of(json_text text, int64_t start, int64_t end) {
    if (start >= text.len || start < 0 || end <= start) return {text.data, 0};
    int64_t stop = end < text.len ? end : text.len;
    return {text.data + start, stop - start};
}
