// SPDX-License-Identifier: MIT
// A value read from its span: a number as int64_t or double, a bool, a
// string decoded into the caller's buffer, the number of items of a
// container.
#include "api/api.h"

#include "json/numbers.h"
#include "json/standard.h"

namespace {

// Decoded strings start in this many bytes on the stack.
constexpr int64_t FIRST_BYTES = 256;

// The span's value, when it is of `kind` (KIND_BOOL...): QORJ_OK, or the
// status the call ends with. The lenient reading notes a scalar it reads
// otherwise.
qorj_status value_of_kind(json_text t, qorj_reader *reader, api_reader *r, int64_t kind, int64_t *root) {
    qorj_status status = span_value(t, reader, r, root);
    if (status != QORJ_OK) return status;
    if (kind_at(t, *root) != kind) return finish(reader, *r, QORJ_WRONG_KIND, no_fault());
    if (!r->standard && !scalar_reads_alike(t, *root)) r->differs = true;
    return QORJ_OK;
}

// The bytes of the span's number, from *root to *end: QORJ_OK, or the
// status the call ends with.
qorj_status number_of(json_text t, qorj_reader *reader, api_reader *r, int64_t *root, int64_t *end) {
    qorj_status status = value_of_kind(t, reader, r, KIND_NUMBER, root);
    if (status != QORJ_OK) return status;
    *end = r->standard ? standard_scalar_end(t, *root) : number_end(t, *root);
    return QORJ_OK;
}

} // namespace

qorj_status qorj_as_int64(const char *json, size_t len, qorj_reader *reader, int64_t *number) {
    json_text t;
    if (!text_of_call(json, len, &t) || number == nullptr) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    int64_t root, end;
    qorj_status status = number_of(t, reader, &r, &root, &end);
    if (status != QORJ_OK) return status;
    if (!r.standard) {
        *number = number_value(t, root, end);
        return finish(reader, r, QORJ_OK, no_fault());
    }
    int64_t value;
    if (!decimal_to_int64(t.data + root, end - root, &value)) return finish(reader, r, QORJ_OUT_OF_RANGE, no_fault());
    *number = value;
    return finish(reader, r, QORJ_OK, no_fault());
}

qorj_status qorj_as_double(const char *json, size_t len, qorj_reader *reader, double *number) {
    json_text t;
    if (!text_of_call(json, len, &t) || number == nullptr) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    int64_t root, end;
    qorj_status status = number_of(t, reader, &r, &root, &end);
    if (status != QORJ_OK) return status;
    if (!r.standard) {
        *number = static_cast<double>(number_value(t, root, end));
        return finish(reader, r, QORJ_OK, no_fault());
    }
    bool in_range = decimal_to_double(t.data + root, end - root, number);
    return finish(reader, r, in_range ? QORJ_OK : QORJ_OUT_OF_RANGE, no_fault());
}

qorj_status qorj_as_bool(const char *json, size_t len, qorj_reader *reader, bool *value) {
    json_text t;
    if (!text_of_call(json, len, &t) || value == nullptr) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    int64_t root;
    qorj_status status = value_of_kind(t, reader, &r, KIND_BOOL, &root);
    if (status != QORJ_OK) return status;
    *value = t.data[root] == 't';
    return finish(reader, r, QORJ_OK, no_fault());
}

qorj_status qorj_as_string(const char *json, size_t len, qorj_reader *reader, char *buffer, size_t capacity,
                           size_t *length) {
    json_text t;
    if (!text_of_call(json, len, &t) || length == nullptr || (buffer == nullptr && capacity != 0)) {
        return QORJ_NULL_ARGUMENT;
    }
    *length = 0;
    api_reader r = reading_of(reader);
    int64_t root;
    qorj_status status = value_of_kind(t, reader, &r, KIND_STRING, &root);
    if (status != QORJ_OK) return status;
    // No decoding makes a string longer than its text: with that much room,
    // it is decoded straight into the buffer.
    char first_bytes[FIRST_BYTES];
    bool in_place = capacity > len;
    string_builder out = in_place ? sb_over(buffer, static_cast<int64_t>(capacity)) : sb_over(first_bytes, FIRST_BYTES);
    write_string_value(&out, t, &r, root);
    if (out.buf == nullptr) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    status = copy_out(out, buffer, capacity, length);
    if (out.buf != buffer) sb_fail(&out);
    return finish(reader, r, status, no_fault());
}

qorj_status qorj_items(const char *json, size_t len, qorj_reader *reader, size_t *count) {
    json_text t;
    if (!text_of_call(json, len, &t) || count == nullptr) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    int64_t root;
    qorj_status status = span_value(t, reader, &r, &root);
    if (status != QORJ_OK) return status;
    int64_t items = items_of_value(t, &r, root);
    if (items == OUT_OF_MEMORY) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    if (items < 0) return finish(reader, r, QORJ_WRONG_KIND, no_fault());
    *count = static_cast<size_t>(items);
    return finish(reader, r, QORJ_OK, no_fault());
}
