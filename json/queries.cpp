// Questions about the text answered with an integer or a kind name:
// validity, the top-level value's kind and counts, and one member's
// presence, number or bool. Nothing nested is searched.
#include <string.h>

#include "ffi/ffi.h"
#include "json/json.h"

const char *kind_name(int64_t kind) {
    switch (kind) {
    case KIND_NULL: return "null";
    case KIND_BOOL: return "bool";
    case KIND_NUMBER: return "number";
    case KIND_STRING: return "string";
    case KIND_ARRAY: return "array";
    case KIND_OBJECT: return "object";
    default: return "unknown";
    }
}

int64_t member_lookup(const json_doc *doc, int64_t node, const rt_string *key) {
    const node_tape *tape = doc->tape;
    if (tape->slots[node] != KIND_OBJECT || key == nullptr || key->len < 0) return -1;
    if (key->data == nullptr && key->len > 0) return -1;
    int64_t count = tape->slots[node + 1];
    item_cursor cursor = items_begin(tape, node);
    for (int64_t i = 0; i < count; i++) {
        int64_t slot = items_next(tape, &cursor);
        // Raw source bytes, escapes undecoded, clamped to the text.
        body_range body = body_of(doc->text, tape->slots[slot], tape->slots[slot + 1]);
        if (body.len == key->len &&
            (body.len == 0 || memcmp(body.data, key->data, static_cast<size_t>(body.len)) == 0)) {
            return tape->slots[slot + 2];
        }
    }
    return -1;
}

namespace {

int64_t root_of(json_text t) { return find_non_ws(t.data, t.len, 0); }

// Items of the top-level container; -1 for any other value, -2 when the
// heap refused.
int64_t root_items(json_text t, int64_t wanted_kind) {
    int64_t root = root_of(t);
    if (kind_at(t, root) != wanted_kind) return -1;
    open_kinds open;
    int64_t count = 0;
    for (item_walk w = walk_begin(t, root); w.more; count++) {
        int64_t end = skip_value(t, w.pos, &open);
        if (end < 0) {
            report_out_of_memory();
            return -2;
        }
        walk_advance(&w, end);
    }
    return count;
}

// Kind of the first member `key` of the top-level object, and where its value
// starts; kind -1 for no such member or a refused heap.
struct member_at {
    int64_t kind;
    int64_t pos;
};

member_at member_of(json_text t, const rt_string *key) {
    int64_t pos = find_member(t, key);
    if (pos == -2) report_out_of_memory();
    return {pos < 0 ? -1 : kind_at(t, pos), pos};
}

} // namespace

int64_t qor_json_validate(const rt_string *text) {
    json_text t = text_of(text);
    if (t.len == 0) return 0;
    open_kinds open;
    int64_t end = skip_value(t, root_of(t), &open);
    if (end < 0) {
        report_out_of_memory();
        return 0;
    }
    return find_non_ws(t.data, t.len, end) == t.len ? 1 : 0;
}

rt_string *qor_json_type(const rt_string *text) {
    // The first byte of the value decides its kind; nothing else is read.
    json_text t = text_of(text);
    const char *name = kind_name(kind_at(t, root_of(t)));
    rt_string constant{const_cast<char *>(name), static_cast<int64_t>(strlen(name)), 0};
    rt_string *copy = string_repeat(&constant, 1);
    if (copy == nullptr) report_out_of_memory();
    return copy;
}

int64_t qor_json_count(const rt_string *text) {
    json_text t = text_of(text);
    int64_t kind = kind_at(t, root_of(t));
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
    return member_of(text_of(text), key).kind >= 0 ? 1 : 0;
}

int64_t qor_json_get_number(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    member_at member = member_of(t, key);
    if (member.kind != KIND_NUMBER) return 0;
    int64_t end = member.pos + (t.data[member.pos] == '-' ? 1 : 0);
    while (end < t.len && t.data[end] >= '0' && t.data[end] <= '9') end++;
    return number_value(t, member.pos, end);
}

int64_t qor_json_get_bool(const rt_string *text, const rt_string *key) {
    json_text t = text_of(text);
    member_at member = member_of(t, key);
    if (member.kind != KIND_BOOL) return -1;
    return t.data[member.pos] == 't' ? 1 : 0;
}
