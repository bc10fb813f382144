// One member or element of the top-level value, handed back as a new record.
#include "ffi/ffi.h"
#include "json/json.h"

namespace {

enum class answer { json_text, decoded_string };

// The value at `pos` in a fresh record: its compact JSON, or the decoded
// body of a string; an empty record for no value (pos < 0) or a non-string.
rt_string *record_of(json_text t, int64_t pos, answer form) {
    if (pos < 0) return string_empty();
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (form == answer::json_text) {
        open_kinds open;
        if (render_value(&out, t, pos, &open) < 0) sb_fail(&out);
    } else if (kind_at(t, pos) == KIND_STRING) {
        body_range body = body_of(t, pos + 1, find_string_end(t.data, t.len, pos + 1));
        unescape_text(&out, body.data, body.len);
    }
    return sb_take(&out);
}

rt_string *member_record(const rt_string *text, const rt_string *key, answer form) {
    json_text t = text_of(text);
    int64_t pos = find_member(t, key);
    rt_string *result = pos == -2 ? nullptr : record_of(t, pos, form);
    if (result == nullptr) report_out_of_memory();
    return result;
}

// Where element `index` of the top-level array starts: -1 when there is no
// such element, -2 when the heap refused.
int64_t element_pos(json_text t, int64_t index) {
    int64_t root = find_non_ws(t.data, t.len, 0);
    if (index < 0 || kind_at(t, root) != KIND_ARRAY) return -1;
    open_kinds open;
    item_walk w = walk_begin(t, root);
    for (int64_t i = 0; w.more; i++) {
        if (i == index) return w.pos;
        int64_t end = skip_value(t, w.pos, &open);
        if (end < 0) return -2;
        walk_advance(&w, end);
    }
    return -1;
}

} // namespace

rt_string *qor_json_get(const rt_string *text, const rt_string *key) {
    return member_record(text, key, answer::json_text);
}

rt_string *qor_json_get_string(const rt_string *text, const rt_string *key) {
    return member_record(text, key, answer::decoded_string);
}

rt_string *qor_json_array_get(const rt_string *text, int32_t index) {
    json_text t = text_of(text);
    int64_t pos = element_pos(t, index);
    rt_string *result = pos == -2 ? nullptr : record_of(t, pos, answer::json_text);
    if (result == nullptr) report_out_of_memory();
    return result;
}
