// SPDX-License-Identifier: MIT
// What every qorj_* call that reads a text does first and last.
#include <string.h>

#include "api/api.h"

bool text_of_call(const char *text, size_t len, json_text *t) {
    // A NULL text of length 0 is pointed at an empty literal, so the bytes of an accepted call are
    // never null. On false, *t is left unset.
    if (text == nullptr && len != 0) return false;
    *t = {reinterpret_cast<const unsigned char *>(text == nullptr ? "" : text), static_cast<int64_t>(len)};
    return true;
}

// Whatever is not QORJ_LENIENT reads as standard.
api_reader reading_of(const qorj_reader *reader) {
    return {reader == nullptr || reader->reading != QORJ_LENIENT, false};
}

qorj_status finish(qorj_reader *reader, const api_reader &r, qorj_status status, const qorj_error &error) {
    if (reader != nullptr) {
        reader->error = error;
        // Only ever set, while the error is overwritten each time: a reader used for several calls
        // gathers the differences of them all.
        if (r.differs) reader->lenient_differs = 1;
    }
    return status;
}

qorj_status refused(qorj_reader *reader, const api_reader &r, json_text t, int64_t outcome) {
    qorj_error error;
    // The order matters: `error` is filled only when standard_error gives true, and out of memory
    // skips that second read.
    bool found = outcome != OUT_OF_MEMORY && standard_error(t, &error);
    return found ? finish(reader, r, QORJ_NOT_JSON, error) : finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
}

qorj_status span_value(json_text t, qorj_reader *reader, api_reader *r, int64_t *root) {
    *root = text_root(t);
    if (!r->standard) return QORJ_OK;
    int64_t end;
    int64_t valid = validate_text(t, r, &end);
    if (valid == 1) return QORJ_OK;
    // A 0 from validate_text is passed on as the outcome, which refused takes for a refusal.
    return refused(reader, *r, t, valid);
}

qorj_status copy_out(const string_builder &out, char *buffer, size_t capacity, size_t *length) {
    size_t n = static_cast<size_t>(out.len);
    *length = n;
    // The NUL needs a byte too: 5 bytes fit in a capacity of 6, not of 5.
    if (capacity <= n) return QORJ_TOO_SMALL;
    // The builder may have written straight into the caller's buffer, and memcpy must not be given
    // overlapping ranges.
    if (out.buf != buffer) memcpy(buffer, out.buf, n);
    buffer[n] = '\0';
    return QORJ_OK;
}
