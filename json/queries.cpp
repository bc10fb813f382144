// Questions about the top-level value: its kind, its counts, and one member
// found by key. Nothing nested is searched.
#include <string.h>

#include "ffi/ffi.h"
#include "json/json.h"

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

// Root kind and count, read from a parse of the whole text.
struct root_shape {
    bool parsed;
    int64_t kind;
    int64_t count;
};

root_shape shape_of_root(const rt_string *text) {
    json_doc doc;
    if (!doc_parse(&doc, text)) {
        report_out_of_memory();
        return {false, KIND_NULL, 0};
    }
    const int64_t *slots = doc.tape->slots;
    int64_t kind = slots[doc.root];
    int64_t count = kind == KIND_ARRAY || kind == KIND_OBJECT ? slots[doc.root + 1] : 0;
    doc_release(&doc);
    return {true, kind, count};
}

// Kind and value slot of the member `key` of a top-level object; kind -1
// when there is no such member.
struct member_value {
    bool parsed;
    int64_t kind;
    int64_t value;
};

member_value find_member(const rt_string *text, const rt_string *key) {
    json_doc doc;
    if (!doc_parse(&doc, text)) {
        report_out_of_memory();
        return {false, -1, 0};
    }
    member_value found{true, -1, 0};
    int64_t node = member_lookup(&doc, doc.root, key);
    if (node >= 0) {
        found.kind = doc.tape->slots[node];
        if (found.kind == KIND_BOOL || found.kind == KIND_NUMBER) found.value = doc.tape->slots[node + 1];
    }
    doc_release(&doc);
    return found;
}

} // namespace

rt_string *qor_json_type(const rt_string *text) {
    root_shape root = shape_of_root(text);
    if (!root.parsed) return nullptr;
    const char *name = kind_name(root.kind);
    rt_string constant{const_cast<char *>(name), static_cast<int64_t>(strlen(name)), 0};
    rt_string *copy = string_repeat(&constant, 1);
    if (copy == nullptr) report_out_of_memory();
    return copy;
}

int64_t qor_json_count(const rt_string *text) {
    root_shape root = shape_of_root(text);
    if (!root.parsed) return 0;
    if (root.kind == KIND_OBJECT) return 2 * root.count + 1;
    if (root.kind == KIND_ARRAY) return root.count + 1;
    return 1;
}

int64_t qor_json_array_len(const rt_string *text) {
    root_shape root = shape_of_root(text);
    return root.parsed && root.kind == KIND_ARRAY ? root.count : -1;
}

int64_t qor_json_object_len(const rt_string *text) {
    root_shape root = shape_of_root(text);
    return root.parsed && root.kind == KIND_OBJECT ? root.count : -1;
}

int64_t qor_json_has_key(const rt_string *text, const rt_string *key) {
    return find_member(text, key).kind >= 0 ? 1 : 0;
}

int64_t qor_json_get_number(const rt_string *text, const rt_string *key) {
    member_value member = find_member(text, key);
    return member.kind == KIND_NUMBER ? member.value : 0;
}

int64_t qor_json_get_bool(const rt_string *text, const rt_string *key) {
    member_value member = find_member(text, key);
    return member.kind == KIND_BOOL ? member.value : -1;
}
