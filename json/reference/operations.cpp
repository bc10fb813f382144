// SPDX-License-Identifier: MIT
// The exported JSON operations answered from the node tape, step by step: parse the
// whole text, read the tape, release it. The exported operations stream
// instead; this is what they are held to.
#include <string.h>

#include "json/reference/reference.h"

// Gives the tape slot of the value of the first member whose key equals `key`, so of duplicate
// keys the earliest wins. A node that is no object, a null key, a negative length, or null data
// with a positive length gives -1, the same answer as no match.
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

// Runs `read` on the parse of `text`; false when the heap refused.
template <typename Read> bool with_doc(const rt_string *text, Read read) {
    // When the parse fails, `read` is not run. The callers here ignore the result and rely on what
    // they set beforehand (null, 0 or -1) as their answer to a refused heap. `read` must not keep
    // pointers into `doc`, which is released right after it.
    json_doc doc;
    if (!doc_parse(&doc, text)) return false;
    read(doc);
    doc_release(&doc);
    return true;
}

// Builds the text of one node. A negative node, meaning nothing was found, gives the empty string,
// while null means the heap refused.
rt_string *rendered(const json_doc &doc, int64_t node, bool decoded_string) {
    if (node < 0) return string_empty();
    string_builder *out = sb_new();
    if (out == nullptr) return nullptr;
    const int64_t *slots = doc.tape->slots;
    if (!decoded_string) {
        render_node(out, doc.tape, node, doc.text);
    } else if (slots[node] == KIND_STRING) {
        // With `decoded_string`, a node of another kind appends nothing, so a number gives the
        // same empty result as the string "".
        body_range body = body_of(doc.text, slots[node + 1], slots[node + 2]);
        unescape_text(out, body.data, body.len);
    }
    rt_string *result = sb_finish(out);
    sb_free(out);
    return result;
}

// Kind and value slot of the first member `key` of a top-level object; kind
// -1 when there is none or the heap refused.
struct member_value {
    int64_t kind = -1;
    int64_t value = 0;
};

member_value tape_member(const rt_string *text, const rt_string *key) {
    member_value found;
    with_doc(text, [&](const json_doc &doc) {
        int64_t node = member_lookup(&doc, doc.root, key);
        if (node < 0) return;
        found.kind = doc.tape->slots[node];
        // For other kinds the value stays 0, because the slot after the kind holds something else
        // there: a count for a container, a text position for a string.
        if (found.kind == KIND_BOOL || found.kind == KIND_NUMBER) found.value = doc.tape->slots[node + 1];
    });
    return found;
}

} // namespace

int64_t tape_json_validate(const rt_string *text) {
    json_text bytes = text_of(text);
    if (bytes.len == 0) return 0;
    // -1 equals no text length, so a refused parse answers 0.
    int64_t end = -1;
    // Only whitespace may follow the value: in "1 x" a parse that ends at 1 is moved on to 2,
    // short of the length 3, and the answer is 0.
    with_doc(text, [&](const json_doc &doc) { end = skip_ws(bytes.data, bytes.len, doc.end); });
    return end == bytes.len ? 1 : 0;
}

rt_string *tape_json_stringify(const rt_string *text) {
    rt_string *result = nullptr;
    with_doc(text, [&](const json_doc &doc) { result = rendered(doc, doc.root, false); });
    return result;
}

rt_string *tape_json_type(const rt_string *text) {
    rt_string *result = nullptr;
    with_doc(text, [&](const json_doc &doc) {
        const char *name = kind_name(doc.tape->slots[doc.root]);
        // The header lives on the stack and dies with the lambda, so string_repeat makes the
        // string that is returned.
        rt_string constant{const_cast<char *>(name), static_cast<int64_t>(strlen(name)), 0};
        result = string_repeat(&constant, 1);
    });
    return result;
}

int64_t tape_json_count(const rt_string *text) {
    int64_t count = 0;
    with_doc(text, [&](const json_doc &doc) {
        const int64_t *slots = doc.tape->slots;
        int64_t kind = slots[doc.root];
        // An object counts itself plus a key and a value per member, an array itself plus its
        // items, without looking deeper: {"a":[1,2]} gives 3, [1,2] gives 3, and a scalar 1.
        count = kind == KIND_OBJECT ? 2 * slots[doc.root + 1] + 1 : kind == KIND_ARRAY ? slots[doc.root + 1] + 1 : 1;
    });
    return count;
}

int64_t tape_json_array_len(const rt_string *text) {
    int64_t len = -1;
    with_doc(text, [&](const json_doc &doc) {
        if (doc.tape->slots[doc.root] == KIND_ARRAY) len = doc.tape->slots[doc.root + 1];
    });
    return len;
}

int64_t tape_json_object_len(const rt_string *text) {
    int64_t len = -1;
    with_doc(text, [&](const json_doc &doc) {
        if (doc.tape->slots[doc.root] == KIND_OBJECT) len = doc.tape->slots[doc.root + 1];
    });
    return len;
}

int64_t tape_json_has_key(const rt_string *text, const rt_string *key) {
    return tape_member(text, key).kind >= 0 ? 1 : 0;
}

int64_t tape_json_get_number(const rt_string *text, const rt_string *key) {
    member_value member = tape_member(text, key);
    // A missing member, one of another kind and the number 0 all answer 0.
    return member.kind == KIND_NUMBER ? member.value : 0;
}

int64_t tape_json_get_bool(const rt_string *text, const rt_string *key) {
    member_value member = tape_member(text, key);
    return member.kind == KIND_BOOL ? member.value : -1;
}

rt_string *tape_json_get(const rt_string *text, const rt_string *key) {
    rt_string *result = nullptr;
    with_doc(text, [&](const json_doc &doc) { result = rendered(doc, member_lookup(&doc, doc.root, key), false); });
    return result;
}

rt_string *tape_json_get_string(const rt_string *text, const rt_string *key) {
    rt_string *result = nullptr;
    with_doc(text, [&](const json_doc &doc) { result = rendered(doc, member_lookup(&doc, doc.root, key), true); });
    return result;
}

rt_string *tape_json_array_get(const rt_string *text, int32_t index) {
    rt_string *result = nullptr;
    with_doc(text, [&](const json_doc &doc) {
        const int64_t *slots = doc.tape->slots;
        int64_t node = -1;
        // The bounds are checked before item_slot is asked; an index outside them, or a root that
        // is no array, leaves -1, which renders as the empty string.
        if (slots[doc.root] == KIND_ARRAY && index >= 0 && index < slots[doc.root + 1]) {
            node = slots[item_slot(doc.tape, doc.root, index)];
        }
        result = rendered(doc, node, false);
    });
    return result;
}
