// SPDX-License-Identifier: MIT
// New string records out of existing ones. Records are values: inputs are
// only read, and every result owns a fresh buffer.
#include <string.h>

#include "runtime/runtime.h"

namespace {

// Wraps a buffer of n bytes + NUL from rt_alloc in a record of length `len`;
// gives the buffer back if the record cannot be had.
rt_string *wrap_buffer(char *buffer, int64_t len) {
    if (buffer == nullptr) return nullptr;
    auto *record = static_cast<rt_string *>(rt_alloc(sizeof(rt_string)));
    if (record == nullptr) {
        rt_release(buffer);
        return nullptr;
    }
    record->data = buffer;
    record->len = len;
    record->cap = len;
    return record;
}

char *new_buffer(int64_t n) { return static_cast<char *>(rt_alloc(static_cast<uint64_t>(n) + 1)); }

// A record a reader can take bytes from: not null, and data for any length.
bool readable(const rt_string *s) { return s != nullptr && s->data != nullptr && s->len >= 0; }

} // namespace

rt_string *string_from_bytes(const char *bytes, int64_t n) {
    char *buffer = new_buffer(n);
    if (buffer == nullptr) return nullptr;
    if (n > 0) memcpy(buffer, bytes, static_cast<size_t>(n));
    buffer[n] = '\0';
    return wrap_buffer(buffer, n);
}

rt_string *string_empty(void) { return string_from_bytes(nullptr, 0); }

rt_string *string_concat(const rt_string *a, const rt_string *b) {
    if (!readable(a) || !readable(b)) return string_empty();
    if (a->len > INT64_MAX - 1 - b->len) return string_empty();
    int64_t n = a->len + b->len;
    char *buffer = new_buffer(n);
    if (buffer == nullptr) return nullptr;
    if (a->len > 0) memcpy(buffer, a->data, static_cast<size_t>(a->len));
    if (b->len > 0) memcpy(buffer + a->len, b->data, static_cast<size_t>(b->len));
    buffer[n] = '\0';
    return wrap_buffer(buffer, n);
}

rt_string *string_slice(const rt_string *s, int64_t start, int64_t end) {
    if (s == nullptr || end < start || start < 0 || s->data == nullptr || start > s->len) {
        return string_empty();
    }
    int64_t stop = end < s->len ? end : s->len;
    return string_from_bytes(s->data + start, stop - start);
}

rt_string *string_repeat(const rt_string *s, int64_t count) {
    char *buffer;
    if (s != nullptr && count > 0) {
        if (!readable(s)) return string_empty();
        if (s->len > 0 && s->len > (INT64_MAX - 1) / count) return string_empty();
        int64_t total = s->len * count;
        buffer = new_buffer(total);
        if (buffer == nullptr) return nullptr;
        for (int64_t i = 0; i < count && s->len > 0; i++) {
            memcpy(buffer + i * s->len, s->data, static_cast<size_t>(s->len));
        }
        buffer[total] = '\0';
    } else {
        buffer = new_buffer(0);
        if (buffer == nullptr) return nullptr;
        buffer[0] = '\0';
    }
    // Like a C string, the result ends at its first NUL.
    return wrap_buffer(buffer, static_cast<int64_t>(strlen(buffer)));
}

rt_string *string_from_char(int64_t c) {
    char *buffer = new_buffer(1);
    if (buffer == nullptr) return nullptr;
    buffer[0] = static_cast<char>(c & 0xFF);
    buffer[1] = '\0';
    return wrap_buffer(buffer, buffer[0] == '\0' ? 0 : 1);
}

int64_t string_eq(const rt_string *a, const rt_string *b) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    if (a->len != b->len) return 0;
    if (a->len <= 0) return 1;
    if (a->data == nullptr || b->data == nullptr) return 0;
    return memcmp(a->data, b->data, static_cast<size_t>(a->len)) == 0 ? 1 : 0;
}

void string_release(rt_string *s) {
    if (s == nullptr) return;
    rt_release(s->data);
    rt_release(s);
}
