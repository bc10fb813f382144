// SPDX-License-Identifier: MIT
#include "compact.h"

#include <string.h>

#include "arrays.h"

namespace {

// The standard writer wants this much room beyond the text it minifies,
// which its compact form never outgrows; and one byte for the NUL.
constexpr size_t WRITER_ROOM = 64 + 1;

// `size` bytes for an answer: its local room when they fit, else a block of
// the heap; null when the heap refused.
char *room_for(answer_bytes *out, size_t size) {
    if (size <= sizeof out->local) return out->local;
    out->block = new_array<char>(static_cast<int64_t>(size));
    return out->block;
}

// Writes into `room` (`size` bytes) what `write` writes there, and makes it
// the answer.
template <typename Write> qorj_status write_into(answer_bytes *out, size_t size, Write write) {
    char *room = room_for(out, size);
    if (room == nullptr) return QORJ_OUT_OF_MEMORY;
    qorj_status status = write(room, size, &out->length);
    if (status == QORJ_OK) out->bytes = room;
    return status;
}

} // namespace

bool is_own_compact_form(const char *json, size_t len, qorj_kind kind, const qorj_reader &reader) {
    if (reader.reading != QORJ_STANDARD) return false;
    if (kind != QORJ_ARRAY && kind != QORJ_OBJECT) return true;
    // No whitespace at all, in a string or outside: nothing to take out.
    for (size_t i = 0; i < len; i++) {
        char c = json[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') return false;
    }
    return true;
}

answer_bytes::~answer_bytes() { delete_array(block); }

qorj_status minify(const char *json, size_t len, qorj_reader *reader, answer_bytes *out) {
    auto into = [&](char *room, size_t size, size_t *length) {
        return qorj_minify(json, len, reader, room, size, length);
    };
    if (reader->reading == QORJ_STANDARD) return write_into(out, len + WRITER_ROOM, into);
    // The lenient form may be longer than its text (a missing value is
    // written null): a small text is tried on the stack, which it seldom
    // outgrows, and anything else written once into a block of its size.
    if (len < sizeof out->local / 2) {
        qorj_status status = into(out->local, sizeof out->local, &out->length);
        if (status != QORJ_TOO_SMALL) {
            if (status == QORJ_OK) out->bytes = out->local;
            return status;
        }
    }
    qorj_status status = qorj_minify_alloc(json, len, reader, &out->block, &out->length);
    if (status == QORJ_OK) out->bytes = out->block;
    return status;
}

qorj_status write_compact(const char *json, size_t len, qorj_kind kind, qorj_reader *reader, answer_bytes *out) {
    if (is_own_compact_form(json, len, kind, *reader)) {
        out->bytes = json;
        out->length = len;
        return QORJ_OK;
    }
    return minify(json, len, reader, out);
}

qorj_status decode_string(const char *json, size_t len, qorj_reader *reader, answer_bytes *out) {
    // The standard reading has checked the string: without a backslash,
    // the bytes between its quotes are its content.
    if (reader->reading == QORJ_STANDARD && len >= 2 && memchr(json + 1, '\\', len - 2) == nullptr) {
        out->bytes = json + 1;
        out->length = len - 2;
        return QORJ_OK;
    }
    // No decoding makes a string longer than its text.
    return write_into(out, len + 1, [&](char *room, size_t size, size_t *length) {
        return qorj_as_string(json, len, reader, room, size, length);
    });
}
