// One member or element of the top-level value, handed back as a new record.
#include "ffi/ffi.h"
#include "json/json.h"

namespace {

enum class answer { json_text, decoded_string };

// The node's text in a fresh record: its compact JSON, or the decoded body
// of a string node; an empty record for no node or a non-string node.
rt_string *record_of(const json_doc *doc, int64_t node, answer form) {
    if (node < 0) return string_empty();
    string_builder *out = sb_new();
    if (out == nullptr) return nullptr;
    const int64_t *slots = doc->tape->slots;
    if (form == answer::json_text) {
        render_node(out, doc->tape, node, doc->text);
    } else if (slots[node] == KIND_STRING) {
        body_range body = body_of(doc->text, slots[node + 1], slots[node + 2]);
        unescape_text(out, body.data, body.len);
    }
    rt_string *result = sb_finish(out);
    sb_free(out);
    return result;
}

// What is asked for: the member `key`, or, without a key, element `index`.
struct target {
    bool by_key;
    const rt_string *key;
    int64_t index;
};

rt_string *extract(const rt_string *text, target wanted, answer form) {
    json_doc doc;
    if (!doc_parse(&doc, text)) {
        report_out_of_memory();
        return nullptr;
    }
    const int64_t *slots = doc.tape->slots;
    int64_t node = -1;
    if (wanted.by_key) {
        node = member_lookup(&doc, doc.root, wanted.key);
    } else if (slots[doc.root] == KIND_ARRAY && wanted.index >= 0 && wanted.index < slots[doc.root + 1]) {
        node = slots[item_slot(doc.tape, doc.root, wanted.index)];
    }
    rt_string *result = record_of(&doc, node, form);
    doc_release(&doc);
    if (result == nullptr) report_out_of_memory();
    return result;
}

} // namespace

rt_string *qor_json_get(const rt_string *text, const rt_string *key) {
    return extract(text, {true, key, 0}, answer::json_text);
}

rt_string *qor_json_get_string(const rt_string *text, const rt_string *key) {
    return extract(text, {true, key, 0}, answer::decoded_string);
}

rt_string *qor_json_array_get(const rt_string *text, int32_t index) {
    return extract(text, {false, nullptr, index}, answer::json_text);
}
