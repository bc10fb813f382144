// SPDX-License-Identifier: MIT
// The qor_json_* exports, over the engine. Each reads only as far as
// its answer needs: the top-level value's first byte for its kind, the
// members up to the first match for a keyed question, everything for
// validate, stringify and the counts.
#include "ffi/ffi.h"
#include "json/lexical.h"

namespace {

// A key record as bytes; false for a null key or a malformed record, which
// match no member.
bool usable_key(const rt_string *key) {
    return key != nullptr && key->len >= 0 && (key->data != nullptr || key->len == 0);
}

// Items of the top-level container of kind `kind`: -1 for any other value,
// OUT_OF_MEMORY when the heap refused.
int64_t root_items(json_text t, int64_t kind) {
    int64_t root = text_root(t);
    if (kind_at(t, root) != kind) return -1;
    if (empty_container(t, root)) return 0;
    int64_t items = count_items(t, root);
    if (items == OUT_OF_MEMORY) report_out_of_memory();
    return items;
}

// Where the value of the first top-level member `key` starts: MISS or
// OUT_OF_MEMORY.
int64_t member_pos(json_text t, const rt_string *key) {
    int64_t root = text_root(t);
    if (!usable_key(key) || kind_at(t, root) != KIND_OBJECT || empty_container(t, root)) return MISS;
    rt_string bytes{key->len == 0 ? const_cast<char *>("") : key->data, key->len, key->len};
    int64_t pos = find_member(t, root, &bytes);
    if (pos == OUT_OF_MEMORY) report_out_of_memory();
    return pos;
}

enum class answer_form { json_text, decoded_string };

// The value at `pos` in a fresh record: its compact JSON, or the decoded
// body of a string; an empty record for no value (MISS) or a non-string,
// null when the heap refused (OUT_OF_MEMORY). Results start on the stack and move
// to the heap only when they outgrow it.
rt_string *record_of(json_text t, int64_t pos, answer_form form) {
    if (pos == OUT_OF_MEMORY) return nullptr;
    if (pos == MISS) return string_empty();
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (form == answer_form::json_text) {
        if (render_value(&out, t, pos) < 0) sb_fail(&out);
    } else if (kind_at(t, pos) == KIND_STRING) {
        write_decoded(&out, body_of(t, pos + 1, find_string_end(t.data, t.len, pos + 1)));
    }
    return sb_take(&out);
}

rt_string *reported(rt_string *result) {
    if (result == nullptr) report_out_of_memory();
    return result;
}

} // namespace

int64_t qor_json_validate(const rt_string *text) {
    json_text t = text_of(text);
    if (t.len == 0) return 0;
    int64_t end = value_end(t, text_root(t));
    if (end < 0) {
        report_out_of_memory();
        return 0;
    }
    return find_non_ws(t.data, t.len, end) == t.len ? 1 : 0;
}

rt_string *qor_json_stringify(const rt_string *text) {
    json_text t = text_of(text);
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (render_value(&out, t, text_root(t)) < 0) sb_fail(&out);
    return reported(sb_take(&out));
}

rt_string *qor_json_type(const rt_string *text) {
    // The first byte of the value decides its kind; nothing else is read.
    json_text t = text_of(text);
    const char *name = kind_name(kind_at(t, text_root(t)));
    rt_string constant{const_cast<char *>(name), static_cast<int64_t>(strlen(name)), 0};
    return reported(string_repeat(&constant, 1));
}

int64_t qor_json_count(const rt_string *text) {
    json_text t = text_of(text);
    int64_t kind = kind_at(t, text_root(t));
    if (kind != KIND_ARRAY && kind != KIND_OBJECT) return 1;
    int64_t items = root_items(t, kind);
    if (items < 0) return 0;
    return kind == KIND_OBJECT ? 2 * items + 1 : items + 1;
}

int64_t qor_json_array_len(const rt_string *text) {
    int64_t items = root_items(text_of(text), KIND_ARRAY);
    return items < 0 ? -1 : items;
}

int64_t qor_json_object_len(const rt_string *text) {
    int64_t items = root_items(text_of(text), KIND_OBJECT);
    return items < 0 ? -1 : items;
}

int64_t qor_json_has_key(const rt_string *text, const rt_string *key) {
    return member_pos(text_of(text), key) >= 0 ? 1 : 0;
}

int64_t qor_json_get_number(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    int64_t pos = member_pos(t, key);
    if (pos < 0 || kind_at(t, pos) != KIND_NUMBER) return 0;
    return number_value(t, pos, number_end(t, pos));
}

int64_t qor_json_get_bool(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    int64_t pos = member_pos(t, key);
    if (pos < 0 || kind_at(t, pos) != KIND_BOOL) return -1;
    return t.data[pos] == 't' ? 1 : 0;
}

rt_string *qor_json_get(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    return reported(record_of(t, member_pos(t, key), answer_form::json_text));
}

rt_string *qor_json_get_string(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    return reported(record_of(t, member_pos(t, key), answer_form::decoded_string));
}

rt_string *qor_json_array_get(const rt_string *text, int32_t index) {
    json_text t = text_of(text);
    int64_t root = text_root(t);
    int64_t pos = MISS;
    if (index >= 0 && kind_at(t, root) == KIND_ARRAY && !empty_container(t, root)) {
        pos = index == 0 ? find_non_ws(t.data, t.len, root + 1) : find_element(t, root, index);
    }
    return reported(record_of(t, pos, answer_form::json_text));
}
