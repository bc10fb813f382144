// SPDX-License-Identifier: MIT
// The items of an array or object, one at a time. The lenient reading's
// items are those of the exports' walk at the container's own depth: after
// a value any byte but ',' closes it, and after a key any byte is taken as
// the ':', so that the items counted are qor_json_array_len's and
// qor_json_object_len's, and element i is qor_json_array_get's.
#include "api/api.h"

qorj_status qorj_cursor_start(qorj_cursor *cursor, const char *json, size_t len, qorj_reader *reader) {
    json_text t;
    if (cursor == nullptr || !text_of_call(json, len, &t)) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    qorj_reading reading = r.standard ? QORJ_STANDARD : QORJ_LENIENT;
    *cursor = {reinterpret_cast<const char *>(t.data), len, 0, reading, QORJ_NULL, true};
    int64_t root;
    qorj_status status = span_value(t, reader, &r, &root);
    if (status != QORJ_OK) return status;
    int64_t kind = kind_at(t, root);
    if (kind != KIND_ARRAY && kind != KIND_OBJECT) return finish(reader, r, QORJ_WRONG_KIND, no_fault());
    // The standard reading has checked the whole container; the lenient one
    // reads it once too, for what it holds that standard JSON reads otherwise.
    if (!r.standard && items_of_value(t, &r, root) == OUT_OF_MEMORY) {
        return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    }
    int64_t first;
    cursor->done = empty_container(t, root, &first);
    cursor->kind = static_cast<qorj_kind>(kind);
    cursor->next = static_cast<size_t>(first);
    return finish(reader, r, QORJ_OK, no_fault());
}

qorj_status qorj_cursor_next(qorj_cursor *cursor, qorj_value *key, qorj_value *value) {
    if (cursor == nullptr || value == nullptr) return QORJ_NULL_ARGUMENT;
    const qorj_value none = {false, QORJ_NULL, 0, 0};
    *value = none;
    if (key != nullptr) *key = none;
    if (cursor->done) return QORJ_OK;
    json_text t{reinterpret_cast<const unsigned char *>(cursor->text), static_cast<int64_t>(cursor->len)};
    int64_t at = static_cast<int64_t>(cursor->next);
    // What the reading takes as a key's quotes and colon, past the text's
    // end in the lenient reading when it is cut off: its value is then the
    // null at the end.
    qorj_value key_span = none;
    if (cursor->kind == QORJ_OBJECT) {
        int64_t key_end = find_string_end(t.data, t.len, at + 1);
        int64_t closed = key_end + 1 < t.len ? key_end + 1 : t.len;
        key_span = {true, QORJ_STRING, static_cast<size_t>(at), static_cast<size_t>(closed > at ? closed - at : 0)};
        at = member_value_at(t, key_end);
        if (at > t.len) at = t.len;
    }
    api_reader r{cursor->reading != QORJ_LENIENT, false};
    int64_t end = r.standard ? end_of_value(t, &r, at) : value_end(t, at);
    if (end == OUT_OF_MEMORY) return QORJ_OUT_OF_MEMORY;
    *value = {true, static_cast<qorj_kind>(kind_at(t, at)), static_cast<size_t>(at),
              static_cast<size_t>((end < t.len ? end : t.len) - at)};
    if (key != nullptr) *key = key_span;
    int64_t after = find_non_ws(t.data, t.len, end);
    cursor->done = !(after < t.len && t.data[after] == ',');
    if (!cursor->done) cursor->next = static_cast<size_t>(find_non_ws(t.data, t.len, after + 1));
    return QORJ_OK;
}
