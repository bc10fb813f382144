// SPDX-License-Identifier: MIT
// Whole texts: validate, and minify into the caller's buffer or a new one.
#include <string.h>

#include "api/api.h"

namespace {

// Minified forms start in this many bytes on the stack.
constexpr int64_t FIRST_BYTES = 256;

// Room the standard reading's writer asks for beyond what it has written:
// the kernels pack one 64-byte block at a time.
constexpr size_t WRITER_ROOM = 64;

// Writes the minified text into `out`; QORJ_OK, or the status the call ends
// with (the reader then set). `out` is dead unless QORJ_OK.
qorj_status minify_into(string_builder *out, json_text t, qorj_reader *reader, api_reader *r) {
    int64_t outcome = write_minified(out, t, r);
    if (outcome == 0) return finish(reader, *r, QORJ_OK, no_fault());
    if (out->buf != nullptr) sb_fail(out);
    return refused(reader, *r, t, outcome);
}

} // namespace

qorj_status qorj_validate(const char *text, size_t len, qorj_reader *reader) {
    json_text t;
    if (!text_of_call(text, len, &t)) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    int64_t end;
    int64_t valid = validate_text(t, &r, &end);
    if (valid == 1) return finish(reader, r, QORJ_OK, no_fault());
    if (r.standard || valid == OUT_OF_MEMORY) return refused(reader, r, t, valid);
    qorj_error error;
    if (!lenient_error(t, end, &error)) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    return finish(reader, r, QORJ_NOT_JSON, error);
}

qorj_status qorj_minify(const char *text, size_t len, qorj_reader *reader, char *buffer, size_t capacity,
                        size_t *length) {
    json_text t;
    if (!text_of_call(text, len, &t) || length == nullptr || (buffer == nullptr && capacity != 0)) {
        return QORJ_NULL_ARGUMENT;
    }
    api_reader r = reading_of(reader);
    // The standard form is never longer than the text: with room for the
    // writer, it is written straight into the buffer.
    char first_bytes[FIRST_BYTES];
    bool in_place = r.standard && capacity > len + WRITER_ROOM;
    string_builder out = in_place ? sb_over(buffer, static_cast<int64_t>(capacity)) : sb_over(first_bytes, FIRST_BYTES);
    qorj_status status = minify_into(&out, t, reader, &r);
    if (status != QORJ_OK) {
        *length = 0;
        if (capacity > 0) buffer[0] = '\0';
        return status;
    }
    status = copy_out(out, buffer, capacity, length);
    if (out.buf != buffer) sb_fail(&out);
    return status;
}

qorj_status qorj_minify_alloc(const char *text, size_t len, qorj_reader *reader, char **minified, size_t *length) {
    json_text t;
    if (!text_of_call(text, len, &t) || minified == nullptr || length == nullptr) return QORJ_NULL_ARGUMENT;
    *minified = nullptr;
    *length = 0;
    api_reader r = reading_of(reader);
    char first_bytes[FIRST_BYTES];
    string_builder out = sb_over(first_bytes, FIRST_BYTES);
    qorj_status status = minify_into(&out, t, reader, &r);
    if (status != QORJ_OK) return status;
    char *bytes = out.buf;
    if (out.borrowed) {
        bytes = static_cast<char *>(heap_alloc(static_cast<size_t>(out.len) + 1));
        if (bytes == nullptr) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
        memcpy(bytes, out.buf, static_cast<size_t>(out.len));
    }
    bytes[out.len] = '\0';
    *minified = bytes;
    *length = static_cast<size_t>(out.len);
    return QORJ_OK;
}

void qorj_free(void *memory) { heap_release(memory); }
