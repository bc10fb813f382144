// SPDX-License-Identifier: MIT
// The properties behind the fuzz targets and the hostile-input tests. Each
// answer is checked for its record shape, against the tape definition of the
// same operation (tape_json_*), and against what the other operations say of
// the same text; stringify's output is the common reference, split into its
// items by a scanner of its compact form.
#include "fuzz/properties.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "json/diagnose.h"
#include "json/engine.h"
#include "json/paths.h"
#include "json/reference/reference.h"
#include "json/reference/standard.h"
#include "qorj.h"

namespace {

// Collects the first property that failed.
struct checker {
    // Points at a message given to require, and stays null while the properties checked so far
    // hold. Later failures leave it as it is, so the message names the earliest broken property.
    violation failed = nullptr;

    // Hands the condition back, so that a caller can leave early when what follows depends on it,
    // for instance before reading through a pointer just checked for null.
    bool require(bool holds, const char *what) {
        if (!holds && failed == nullptr) failed = what;
        return holds;
    }
};

// Borrows the string's bytes without copying. The record is good while the string lives unchanged,
// which is why callers keep the string in a named local, and it must not go to
// qor_ffi_free_string, since neither the record nor its bytes were allocated on their own.
rt_string view_of(const std::string &bytes) {
    return {const_cast<char *>(bytes.data()), static_cast<int64_t>(bytes.size()),
            static_cast<int64_t>(bytes.size())};
}

// Copies the bytes out. A null record, null data and a zero or negative length give the same empty
// string, so a negative length never reaches the size_t conversion.
std::string bytes_of(const rt_string *s) {
    if (s == nullptr || s->data == nullptr || s->len <= 0) return {};
    return std::string(s->data, static_cast<size_t>(s->len));
}

// The bytes of a returned record, which is released; records must be
// non-null, NUL-terminated and have cap equal to len.
std::string take(checker *c, rt_string *record) {
    if (!c->require(record != nullptr, "returned record is null")) return {};
    // Ownership is taken before the remaining checks, so the early return below releases the
    // record as well.
    std::unique_ptr<rt_string, void (*)(rt_string *)> owned(record, qor_ffi_free_string);
    // These two must hold before the terminator check reads data[len]. With null data or a
    // negative length that read would lie outside the record, hence the return instead of merely
    // noting the failure.
    if (!c->require(record->data != nullptr, "returned record has no data") ||
        !c->require(record->len >= 0, "returned record has a negative length")) {
        return {};
    }
    c->require(record->cap == record->len, "returned record has cap != len");
    c->require(record->data[record->len] == '\0', "returned record is not NUL-terminated");
    return bytes_of(record);
}

// Each of these three wrappers makes a fresh call and consumes its result through take, so the
// record's shape is checked every time one is used.
std::string stringify(checker *c, const rt_string *text) { return take(c, qor_json_stringify(text)); }
std::string type_of(checker *c, const rt_string *text) { return take(c, qor_json_type(text)); }
std::string get(checker *c, const rt_string *text, const rt_string *key) {
    return take(c, qor_json_get(text, key));
}

// ---- Reading compact output --------------------------------------------------

// The kind name of a compact value, from its first byte.
const char *kind_of_rendered(const std::string &value) {
    // The empty string stands for a missing value. The name returned for it is empty too and so
    // equals no real kind name.
    if (value.empty()) return "";
    switch (value[0]) {
    case 'n': return "null";
    case 't':
    case 'f': return "bool";
    case '"': return "string";
    case '[': return "array";
    case '{': return "object";
    default: return value[0] == '-' || (value[0] >= '0' && value[0] <= '9') ? "number" : "";
    }
}

// Position after the string whose opening quote is at `at`.
size_t after_string(const std::string &compact, size_t at) {
    // A backslash and the byte after it are stepped over together, so an escaped quote does not
    // end the string. For "a\"b" at 0, i goes 1, 2, 4, 5 and the result is 6. Without a closing
    // quote the result is greater than the size, which callers have to compare against.
    size_t i = at + 1;
    while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
    return i + 1;
}

// The items of a compact array or object: its text split at the commas
// between its brackets that lie outside nested values and strings.
std::vector<std::string> items_of(const std::string &compact) {
    std::vector<std::string> items;
    // Covers [] and {}, which hold no items. Without this the final push_back would add one empty
    // item for them.
    if (compact.size() <= 2) return items;
    size_t depth = 0;
    size_t start = 1;
    size_t i = 1;
    // The loop stops before the last byte, so the outer closing bracket is never counted and
    // depth, which is unsigned, does not drop below zero on well-formed compact text.
    while (i + 1 < compact.size()) {
        char c = compact[i];
        if (c == '"') {
            // Strings are skipped whole, because commas and brackets inside them do not separate
            // or nest anything.
            i = after_string(compact, i);
            continue;
        }
        if (c == '[' || c == '{') depth++;
        if (c == ']' || c == '}') depth--;
        if (c == ',' && depth == 0) {
            items.push_back(compact.substr(start, i - start));
            start = i + 1;
        }
        i++;
    }
    // No comma follows the last item, so it is added here. For [1,[2,3],"a,b"] the commas at 2 and
    // 8 cut off 1 and [2,3], the one at 5 is at depth 1, and this line adds "a,b" from start 9
    // with length 15 - 1 - 9 = 5.
    items.push_back(compact.substr(start, compact.size() - 1 - start));
    return items;
}

// One object member cut in two, both halves still in compact JSON form, so they can be compared
// directly with other compact output.
struct member_text {
    std::string key; // with its quotes
    std::string value;
};

// Relies on the item beginning with the key's opening quote and on compact form having no space
// around the colon: for "a":1 the colon is at 3, giving "a" and 1. An item with nothing after its
// key string comes back whole as the key, with an empty value.
member_text split_member(const std::string &item) {
    size_t colon = after_string(item, 0);
    if (colon >= item.size()) return {item, ""};
    return {item.substr(0, colon), item.substr(colon + 1)};
}

// The content of a compact string value: the five escape pairs undone.
std::string decoded(const std::string &quoted) {
    std::string out;
    // Runs between the two quotes. After a backslash the next byte is taken in its place: n, r and
    // t become control bytes, while an escaped quote or backslash already is the byte it stands
    // for.
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c == '\\') {
            c = quoted[++i];
            if (c == 'n') c = '\n';
            if (c == 'r') c = '\r';
            if (c == 't') c = '\t';
        }
        out.push_back(c);
    }
    return out;
}

// How a raw key body must come out: decoded as a string body is (a
// backslash pair stands for its second byte, n, r and t for their control
// bytes, a final backslash for itself, NUL dropped), then escaped again.
std::string rendered_key(const std::string &raw) {
    std::string out = "\"";
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        switch (c) {
        // Drops NUL whether it stood alone or after a backslash, since both cases have been
        // decoded into c by now.
        case '\0': break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out.push_back(c);
        }
    }
    return out + "\"";
}

// The raw key bytes of the members of a top-level object, in order, read
// from the engine's own parse.
std::vector<std::string> raw_member_keys(const rt_string *text) {
    std::vector<std::string> keys;
    json_doc doc;
    // A text that does not parse gives an empty list, the same answer as a root that is no object
    // or an object without members.
    if (!doc_parse(&doc, text)) return keys;
    const int64_t *slots = doc.tape->slots;
    // The slot at the root holds its kind and the slot after it the number of members, which
    // bounds the loop below.
    if (slots[doc.root] == KIND_OBJECT) {
        item_cursor cursor = items_begin(doc.tape, doc.root);
        for (int64_t i = 0; i < slots[doc.root + 1]; i++) {
            int64_t slot = items_next(doc.tape, &cursor);
            body_range body = body_of(doc.text, slots[slot], slots[slot + 1]);
            // The keys are copied into strings of their own, so the list stays usable after
            // doc_release. They are kept undecoded: two spellings of one key remain two different
            // entries.
            keys.emplace_back(reinterpret_cast<const char *>(body.data), static_cast<size_t>(body.len));
        }
    }
    doc_release(&doc);
    return keys;
}

std::string text_with_space_before(const rt_string *text) { return " " + bytes_of(text); }

// Closes a check: no operation may set the error flag on a normal call.
violation verdict(checker *c) {
    // Belongs at the very end of a check: qor_ffi_begin cleared the flag at the start, so this
    // covers every call made in between. A property that failed earlier keeps its place as the
    // message returned.
    c->require(qor_ffi_has_error() == 0, "error flag set without a failed allocation");
    return c->failed;
}

// The streamed answer and the tape definition's answer must be the same.
void agree(checker *c, int64_t streamed, int64_t defined, const char *what) {
    c->require(streamed == defined, what);
}

// Takes over both records and releases them, so results of calls can be passed in directly but
// must not be used afterwards. The shape of both is checked on the way.
void agree(checker *c, rt_string *streamed, rt_string *defined, const char *what) {
    c->require(take(c, streamed) == take(c, defined), what);
}

// ---- The checks ------------------------------------------------------------------

violation check_validate(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    int64_t valid = qor_json_validate(text);
    agree(&c, valid, tape_json_validate(text), "validate differs from its definition");
    c.require(valid == 0 || valid == 1, "validate gives neither 0 nor 1");
    std::string bytes = bytes_of(text);
    if (bytes.empty()) c.require(valid == 0, "validate accepts the empty text");
    // The leading-space property is claimed for non-empty texts alone; the empty text has its own
    // rule just above.
    if (!bytes.empty()) {
        std::string spaced = text_with_space_before(text);
        rt_string spaced_text = view_of(spaced);
        c.require(qor_json_validate(&spaced_text) == valid, "leading space changes validity");
    }
    // A trailing newline is tested in one direction: it must keep a valid text valid, and nothing
    // is claimed about an invalid one.
    if (valid == 1) {
        std::string trailed = bytes + "\n";
        rt_string trailed_text = view_of(trailed);
        c.require(qor_json_validate(&trailed_text) == 1, "trailing space breaks a valid text");
    }
    // Made for invalid texts as well, so stringify must give valid JSON whatever it is fed.
    std::string compact = stringify(&c, text);
    rt_string compact_text = view_of(compact);
    c.require(qor_json_validate(&compact_text) == 1, "stringify output does not validate");
    return verdict(&c);
}

violation check_stringify(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    std::string compact = stringify(&c, text);
    c.require(compact == take(&c, tape_json_stringify(text)), "stringify differs from its definition");
    c.require(memchr(compact.data(), 0, compact.size()) == nullptr, "stringify output holds a NUL byte");
    rt_string compact_text = view_of(compact);
    c.require(qor_json_validate(&compact_text) == 1, "stringify output does not validate");
    // The output is fed back as input and has to come out byte for byte the same, which shows that
    // it already is in compact form.
    c.require(stringify(&c, &compact_text) == compact, "stringify is not idempotent");
    std::string spaced = text_with_space_before(text);
    rt_string spaced_text = view_of(spaced);
    c.require(stringify(&c, &spaced_text) == compact, "leading space changes stringify output");
    c.require(type_of(&c, &compact_text) == type_of(&c, text), "stringify output has another type");
    return verdict(&c);
}

violation check_type(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    std::string name = type_of(&c, text);
    c.require(name == take(&c, tape_json_type(text)), "type differs from its definition");
    // A second, independent source for the kind: the first byte of the compact output, rather than
    // the tape definition used above.
    c.require(name == kind_of_rendered(stringify(&c, text)), "type disagrees with stringify output");
    return verdict(&c);
}

// Item count of the root by stringify's output, or -1 for a scalar root.
int64_t rendered_items(checker *c, const rt_string *text, const char *kind) {
    std::string compact = stringify(c, text);
    // The answer is -1 whenever the root is of another kind than the one asked for, so an object
    // asked for as an array gives -1 too. An empty container of the right kind gives 0, and
    // callers tell the two apart by the sign.
    if (strcmp(kind_of_rendered(compact), kind) != 0) return -1;
    return static_cast<int64_t>(items_of(compact).size());
}

violation check_count(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    int64_t count = qor_json_count(text);
    agree(&c, count, tape_json_count(text), "count differs from its definition");
    int64_t elements = rendered_items(&c, text, "array");
    int64_t members = rendered_items(&c, text, "object");
    // The root counts one, an array element one and an object member two, for its key and its
    // value. So [1,2] gives 3, {"a":1,"b":2} gives 5, and 7 or [] gives 1. Nested containers count
    // as a single item: [[1,2]] gives 2.
    int64_t expected = elements >= 0 ? elements + 1 : members >= 0 ? 2 * members + 1 : 1;
    c.require(count == expected, "count disagrees with stringify output");
    // The same formula again with the library's own lengths, so that count, array_len and
    // object_len are tied to each other and not just to the rendering.
    c.require(count == (elements >= 0 ? qor_json_array_len(text) + 1
                        : members >= 0 ? 2 * qor_json_object_len(text) + 1
                                       : 1),
              "count disagrees with the lengths");
    return verdict(&c);
}

violation check_array_len(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    int64_t length = qor_json_array_len(text);
    agree(&c, length, tape_json_array_len(text), "array_len differs from its definition");
    // rendered_items uses -1 for a root that is no array, so this one comparison also fixes the
    // answer array_len must give there.
    c.require(length == rendered_items(&c, text, "array"), "array_len disagrees with stringify output");
    c.require((length >= 0) == (type_of(&c, text) == "array"), "array_len disagrees with type");
    return verdict(&c);
}

violation check_object_len(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    int64_t length = qor_json_object_len(text);
    agree(&c, length, tape_json_object_len(text), "object_len differs from its definition");
    c.require(length == rendered_items(&c, text, "object"), "object_len disagrees with stringify output");
    c.require((length >= 0) == (type_of(&c, text) == "object"), "object_len disagrees with type");
    // Compares with the engine's parse, where a repeated key is listed each time it occurs. The
    // test is skipped for a negative length, because raw_member_keys gives an empty list for such
    // roots and 0 would not match -1.
    c.require(length < 0 || length == static_cast<int64_t>(raw_member_keys(text).size()),
              "object_len disagrees with the parsed members");
    return verdict(&c);
}

// What get(text, key) gives, with the properties every get answer has: a
// miss exactly when has_key says 0, otherwise compact JSON that stringify
// leaves as it is.
std::string checked_get(checker *c, const rt_string *text, const rt_string *key) {
    std::string value = get(c, text, key);
    // Holds when exactly one of the two is true: the answer is empty, or has_key says 1. Compact
    // JSON is never empty, so an empty answer can stand for a miss without being mistaken for a
    // value.
    c->require(value.empty() != (qor_json_has_key(text, key) == 1), "get and has_key disagree");
    if (!value.empty()) {
        rt_string value_text = view_of(value);
        c->require(qor_json_validate(&value_text) == 1, "get gives text that does not validate");
        c->require(stringify(c, &value_text) == value, "get gives text that is not compact");
    }
    return value;
}

// Every member of an object root against stringify's output: its key as
// rendered, and get of its raw key equal to the value of the first member
// with that key.
void check_members(checker *c, const rt_string *text) {
    std::string compact = stringify(c, text);
    if (compact.empty() || compact[0] != '{') return;
    std::vector<std::string> keys = raw_member_keys(text);
    std::vector<std::string> items = items_of(compact);
    // Stops here on a mismatch, because the loop uses one index for both lists.
    if (!c->require(keys.size() == items.size(), "members parsed and rendered differ in number")) return;
    for (size_t i = 0; i < keys.size(); i++) {
        c->require(split_member(items[i]).key == rendered_key(keys[i]), "member key rendered wrongly");
        // Looks for the first member with the same raw key; the search ends at i at the latest. In
        // {"a":1,"a":2} both rounds stop at 0, so get must answer 1 for the repeated key as well.
        size_t first = 0;
        while (keys[first] != keys[i]) first++;
        rt_string key = view_of(keys[i]);
        c->require(get(c, text, &key) == split_member(items[first]).value,
                   "get differs from the member in stringify output");
        c->require(qor_json_has_key(text, &key) == 1, "has_key misses a parsed member");
    }
}

violation check_has_key(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    int64_t present = qor_json_has_key(text, key);
    agree(&c, present, tape_json_has_key(text, key), "has_key differs from its definition");
    c.require(present == 0 || present == 1, "has_key gives neither 0 nor 1");
    c.require(present == 0 || type_of(&c, text) == "object", "has_key finds a key outside an object");
    // The value itself is not needed here; the call is made for the properties it checks between
    // get and has_key.
    checked_get(&c, text, key);
    c.require(qor_json_has_key(text, nullptr) == 0, "has_key matches a null key");
    check_members(&c, text);
    return verdict(&c);
}

violation check_get(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    std::string value = checked_get(&c, text, key);
    // Asks get afresh, because agree releases the records it is given and checked_get has kept
    // just a copy of the bytes.
    agree(&c, qor_json_get(text, key), tape_json_get(text, key), "get differs from its definition");
    c.require(value.empty() || type_of(&c, text) == "object", "get finds a member outside an object");
    c.require(get(&c, text, nullptr).empty(), "get matches a null key");
    check_members(&c, text);
    return verdict(&c);
}

violation check_get_number(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    int64_t number = qor_json_get_number(text, key);
    agree(&c, number, tape_json_get_number(text, key), "get_number differs from its definition");
    std::string value = checked_get(&c, text, key);
    int64_t expected = 0;
    // strtoll reads the integer part and stops at a point or exponent, so -12.5 gives -12 and 1e3
    // gives 1, and it clamps a number beyond 64 bits to the nearest limit. get_number has to match
    // all of that, and to give 0 for a missing member or another kind.
    if (strcmp(kind_of_rendered(value), "number") == 0) expected = strtoll(value.c_str(), nullptr, 10);
    c.require(number == expected, "get_number disagrees with get");
    return verdict(&c);
}

violation check_get_bool(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    int64_t flag = qor_json_get_bool(text, key);
    agree(&c, flag, tape_json_get_bool(text, key), "get_bool differs from its definition");
    std::string value = checked_get(&c, text, key);
    // The answer -1 stands both for a missing member and for a value that is no bool. Comparing
    // with the exact words works because checked_get returns compact text.
    int64_t expected = value == "true" ? 1 : value == "false" ? 0 : -1;
    c.require(flag == expected, "get_bool disagrees with get");
    return verdict(&c);
}

violation check_get_string(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    std::string content = take(&c, qor_json_get_string(text, key));
    agree(&c, qor_json_get_string(text, key), tape_json_get_string(text, key),
          "get_string differs from its definition");
    std::string value = checked_get(&c, text, key);
    // A missing member, a value of another kind and an empty string all give empty content here,
    // so get_string alone cannot tell them apart.
    std::string expected = strcmp(kind_of_rendered(value), "string") == 0 ? decoded(value) : "";
    c.require(content == expected, "get_string disagrees with get");
    c.require(take(&c, qor_json_get_string(text, nullptr)).empty(), "get_string matches a null key");
    return verdict(&c);
}

violation check_array_get(const rt_string *text, const rt_string *) {
    checker c;
    qor_ffi_begin();
    std::string compact = stringify(&c, text);
    std::vector<std::string> items;
    // Indexing an empty std::string at 0 is defined and gives a NUL, so no size test is needed.
    // For a root that is no array the list stays empty and n is 0.
    if (compact[0] == '[') items = items_of(compact);
    int32_t n = static_cast<int32_t>(items.size());
    for (int32_t i = 0; i < n; i++) {
        c.require(take(&c, qor_json_array_get(text, i)) == items[static_cast<size_t>(i)],
                  "array_get differs from the element in stringify output");
    }
    for (int32_t i = 0; i < n; i++) {
        agree(&c, qor_json_array_get(text, i), tape_json_array_get(text, i),
              "array_get differs from its definition");
    }
    // The nearest indexes on both sides and the extremes of the type. With n at 0, for an empty
    // array or a root of another kind, this includes index 0, which must then give an empty answer
    // as well.
    for (int32_t outside : {n, n + 1, -1, INT32_MIN, INT32_MAX}) {
        c.require(take(&c, qor_json_array_get(text, outside)).empty(), "array_get answers outside the array");
    }
    return verdict(&c);
}


// ---- Paths and the standard reading ------------------------------------------------

// The steps of the fuzz key: a JSON Pointer when it is one, else one step
// with the key's bytes (an index too when they are digits).
struct fuzz_path {
    // Steps hold pointers to their key bytes, into the buffer below or into the fuzz key itself.
    // Both must outlive the steps, and a copy of this struct would still point into the original's
    // buffer.
    std::vector<path_step> steps;
    std::vector<char> keys;
    // Each step of a pointer takes at least its slash, so a key of len bytes has no more than len
    // steps. The extra one leaves room for steps[0] when the key is empty.
    explicit fuzz_path(const rt_string *key) : keys(static_cast<size_t>(key->len) + 1) {
        steps.resize(keys.size());
        int64_t count = pointer_steps(key->data, key->len, steps.data(), keys.data());
        if (count < 0) {
            // At most 17 digits are accepted, so index stays below 10 to the 17th and cannot
            // overflow an int64_t.
            bool digits = key->len > 0 && key->len < 18;
            int64_t index = 0;
            for (int64_t i = 0; digits && i < key->len; i++) {
                digits = key->data[i] >= '0' && key->data[i] <= '9';
                index = index * 10 + (key->data[i] - '0');
            }
            // A leading zero rules out an index, except in 0 itself: 12 becomes index 12, while
            // 012 and 1a stay plain keys with index -1.
            if (key->len > 1 && key->data[0] == '0') digits = false;
            steps[0] = {key->data, key->len, digits ? index : -1};
            count = 1;
        }
        steps.resize(static_cast<size_t>(count));
    }
};

// Paths for one text: the fuzz key's, and a few made of it and of common
// steps; they point into `given`, which lives as long as they do.
struct fuzz_paths {
    fuzz_path given;
    std::vector<std::vector<path_step>> paths;
    explicit fuzz_paths(const rt_string *key) : given(key) {
        // An index of -1 marks a step that can match just as a member key. The other two carry
        // both forms, so zero can pick the member named 0 of an object or the first element of an
        // array.
        const path_step a{"a", 1, -1}, zero{"0", 1, 0}, one{"1", 1, 1};
        // The first entry is the empty path, meaning the whole value. Several of the others begin
        // alike, so one read has to serve a value and something inside it together.
        paths = {{}, given.steps, {a}, {zero}, {a, zero}, {zero, a}, {one, one}};
        // The given path and one step further: when both exist, the second value lies within the
        // first.
        std::vector<path_step> deeper = given.steps;
        deeper.push_back(zero);
        paths.push_back(deeper);
    }
};

// Steps as the C API takes them.
std::vector<qorj_step> api_steps(const std::vector<path_step> &steps) {
    std::vector<qorj_step> out;
    // Copies the pointer and not the key bytes, so the original steps' keys must stay alive while
    // the result is in use.
    for (const path_step &s : steps) out.push_back({s.key, static_cast<size_t>(s.key_len), s.index});
    return out;
}

// Every path's value from one read of qorj_find; *status gets its status.
std::vector<qorj_value> find_values(checker *c, const rt_string *text, qorj_reader *reader,
                                    const std::vector<std::vector<path_step>> &steps, qorj_status *status) {
    // The C call takes the paths as parallel arrays of start pointers and step counts. The
    // pointers lead into the inner vectors of api, so it is filled completely first and then left
    // alone.
    std::vector<std::vector<qorj_step>> api;
    std::vector<const qorj_step *> starts;
    std::vector<size_t> counts;
    for (const auto &s : steps) api.push_back(api_steps(s));
    for (const auto &s : api) {
        starts.push_back(s.data());
        counts.push_back(s.size());
    }
    // One entry for each path, in the paths' order. They start out zeroed, so a failed compile
    // returns values that are marked not found.
    std::vector<qorj_value> values(steps.size());
    qorj_paths *compiled = nullptr;
    *status = qorj_paths_from_steps(starts.data(), counts.data(), steps.size(), &compiled);
    if (!c->require(*status == QORJ_OK, "paths from steps do not compile")) return values;
    json_text t = text_of(text);
    *status = qorj_find(reinterpret_cast<const char *>(t.data), static_cast<size_t>(t.len), reader, compiled,
                        values.data());
    // The compiled paths can go now, because the values describe places in the text by offset and
    // length.
    qorj_paths_free(compiled);
    return values;
}

// qorj_minify_alloc's answer, or "" on any other status.
std::string qorj_minified(const char *json, size_t len, qorj_reader *reader) {
    char *bytes = nullptr;
    size_t length = 0;
    if (qorj_minify_alloc(json, len, reader, &bytes, &length) != QORJ_OK) return {};
    std::string got(bytes, length);
    qorj_free(bytes);
    return got;
}

// The compact form of a value found, read from its span in its reading.
std::string span_minified(const rt_string *text, const qorj_value &v, qorj_reading reading) {
    // The span is read as if it were a whole text, with a new reader, so neither its surroundings
    // nor notes from an earlier read can influence the answer.
    qorj_reader reader{reading, {}, 0};
    return qorj_minified(text->data + v.offset, v.length, &reader);
}

// The lenient answer for a path by its definition: exported single steps,
// the first on the text itself.
std::string lenient_chain(checker *c, const rt_string *text, const std::vector<path_step> &steps) {
    if (steps.empty()) return stringify(c, text);
    std::string value = bytes_of(text);
    for (const path_step &step : steps) {
        // The view borrows value, so it is made anew in every round; the single-step call returns
        // its own string before value is replaced.
        rt_string current = view_of(value);
        std::string kind = type_of(c, &current);
        // The kind of the current value decides how a step is used, key or index. For {"a":[7,8]}
        // and the steps a, 0, get first gives [7,8] and array_get then gives 7. The first round
        // reads the raw text, later rounds the compact answer before them.
        if (kind == "object" && step.key != nullptr) {
            rt_string key{const_cast<char *>(step.key), step.key_len, step.key_len};
            value = get(c, &current, &key);
        } else if (kind == "array" && step.index >= 0 && step.index <= INT32_MAX) {
            value = take(c, qor_json_array_get(&current, static_cast<int32_t>(step.index)));
        } else {
            value.clear();
        }
        if (value.empty()) break;
    }
    return value;
}

violation check_paths(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    fuzz_paths made(key);
    const std::vector<std::vector<path_step>> &paths = made.paths;
    qorj_reader reader{QORJ_LENIENT, {}, 0};
    qorj_status status;
    std::vector<qorj_value> found = find_values(&c, text, &reader, paths, &status);
    // In the lenient reading any text can be searched: a path that leads nowhere shows in found,
    // not in the status.
    c.require(status == QORJ_OK, "a lenient find fails");
    for (size_t i = 0; i < paths.size(); i++) {
        std::string answer = found[i].found ? span_minified(text, found[i], QORJ_LENIENT) : "";
        c.require(answer == lenient_chain(&c, text, paths[i]), "a path differs from the chain of single steps");
        qorj_reader alone{QORJ_LENIENT, {}, 0};
        qorj_status alone_status;
        qorj_value by_itself = find_values(&c, text, &alone, {paths[i]}, &alone_status)[0];
        // Offset and length are compared for misses too, so a path that is not found must also
        // leave the same values in both runs.
        c.require(by_itself.found == found[i].found && by_itself.offset == found[i].offset &&
                      by_itself.length == found[i].length,
                  "a path alone differs from the same path among others");
    }
    return verdict(&c);
}

// Tells a text that merely stops too soon, and could still be continued, from one that holds a
// wrong byte.
bool ends_too_early(qorj_reason reason) {
    return reason == QORJ_EMPTY_TEXT || reason == QORJ_END_IN_STRING || reason == QORJ_END_IN_NUMBER ||
           reason == QORJ_END_IN_LITERAL || reason == QORJ_END_IN_CONTAINER;
}

// Where and why the text is not JSON: a fault exactly when the parser
// refuses it, within it, with the text before it the beginning of a JSON
// text, and found again in the text cut right after it.
void check_fault(checker *c, json_text t, bool json) {
    json_fault fault;
    if (!c->require(standard_fault(t, &fault), "the diagnosis runs out of memory")) return;
    c->require((fault.reason == QORJ_NO_FAULT) == json, "a fault is found in a JSON text, or none in one that is not");
    if (!c->require(fault.offset >= 0 && fault.offset <= t.len, "a fault lies outside the text")) return;
    // A text that ends too early can be faulted at its very end and nowhere before it.
    c->require(fault.offset == t.len || !ends_too_early(fault.reason), "a text that ends too early ends elsewhere");
    json_fault before;
    // Cuts the text just before the fault. With a fault at 3 in [1,x] the prefix is [1, and must
    // itself end too early at 3. A prefix that already is a complete JSON text is accepted as
    // well, provided its offset is also the cut.
    standard_fault({t.data, fault.offset}, &before);
    c->require(before.offset == fault.offset && (before.reason == QORJ_NO_FAULT || ends_too_early(before.reason)),
               "the text before a fault is not the beginning of a JSON text");
    // A fault at the end of the text has no byte after the cut that could be added back, so the
    // last test does not apply.
    if (fault.offset == t.len) return;
    json_fault cut;
    // Now the faulting byte is included. Getting the same offset and reason shows that the
    // diagnosis does not depend on anything after that byte.
    standard_fault({t.data, fault.offset + 1}, &cut);
    c->require(cut.offset == fault.offset && cut.reason == fault.reason, "the text cut after its fault faults elsewhere");
}

violation check_standard(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    json_text t = text_of(text);
    standard_document doc = standard_parse(t);
    qorj_reader reader{QORJ_STANDARD, {}, 0};
    c.require((qorj_validate(text->data, static_cast<size_t>(t.len), &reader) == QORJ_OK) == doc.json,
              "standard validate differs from the parser");
    fuzz_paths made(key);
    const std::vector<std::vector<path_step>> &paths = made.paths;
    qorj_status status;
    std::vector<qorj_value> found = find_values(&c, text, &reader, paths, &status);
    c.require(status == (doc.json ? QORJ_OK : QORJ_NOT_JSON), "a standard find differs from the parser");
    for (size_t i = 0; i < paths.size(); i++) {
        // An index into doc.values, or negative when the path leads nowhere.
        int64_t at = standard_follow(doc, paths[i].data(), static_cast<int64_t>(paths[i].size()));
        // On a disagreement the rest is skipped, since one side has no value to compare.
        if (!c.require((at >= 0) == found[i].found, "a standard path is found where the parser finds none, or not")) {
            continue;
        }
        if (at < 0) continue;
        const standard_value &v = doc.values[static_cast<size_t>(at)];
        c.require(span_minified(text, found[i], QORJ_STANDARD) == standard_compact(t, v),
                  "a standard value's compact text differs from the parser");
        c.require(static_cast<int64_t>(found[i].offset) == v.start &&
                      static_cast<int64_t>(found[i].offset + found[i].length) == v.end,
                  "a standard value starts or ends elsewhere");
        if (v.kind == KIND_STRING) {
            qorj_reader string_reader{QORJ_STANDARD, {}, 0};
            size_t length = 0;
            const char *span = text->data + found[i].offset;
            // Called twice: first with no buffer to learn the decoded length, then with room for
            // one byte more than that. The string is cut back to the reported length before
            // comparing, and the status that counts is the second one.
            qorj_as_string(span, found[i].length, &string_reader, nullptr, 0, &length);
            std::string decoded(length + 1, '\0');
            status = qorj_as_string(span, found[i].length, &string_reader, decoded.data(), decoded.size(), &length);
            decoded.resize(length);
            c.require(status == QORJ_OK && decoded == standard_decoded(t, v), "a standard string decodes otherwise");
        }
    }
    // Comes after both validate and find have used this reader, so it covers the two of them.
    c.require(reader.lenient_differs == 0, "the standard reading notes a departure");
    check_fault(&c, t, doc.json);
    return verdict(&c);
}

// ---- The public C API --------------------------------------------------------------

// What the references say of a value: the plain standard parser's, or, in
// the lenient reading, the exports' compact form in context and the tape
// engine's end. `items` is -1 for a value that is no container.
struct value_reference {
    int64_t kind;
    // Offset in the whole text just past the value, so it is compared with offset plus length.
    int64_t end;
    std::string compact;
    std::string decoded;
    int64_t items;
};

value_reference standard_reference(json_text t, const standard_value &v) {
    bool container = v.kind == KIND_ARRAY || v.kind == KIND_OBJECT;
    return {v.kind, v.end, standard_compact(t, v), v.kind == KIND_STRING ? standard_decoded(t, v) : "",
            container ? static_cast<int64_t>(v.items.size()) : -1};
}

value_reference lenient_reference(json_text t, int64_t start, const std::string &compact) {
    node_tape *tape = tape_new();
    // Parses from the place where the value was found, in the full text, to learn where the tape
    // engine stops. Without a tape the end is -1, which no span can match, so the check fails
    // instead of passing unseen.
    int64_t end = tape == nullptr ? -1 : parse_value(tape, t, start).pos;
    tape_free(tape);
    const char *name = kind_of_rendered(compact);
    int64_t kind = -1;
    // Turns the name back into its number by trying every kind from KIND_NULL to KIND_OBJECT. It
    // stays -1 when the compact text is empty and has no kind.
    for (int64_t k = KIND_NULL; k <= KIND_OBJECT; k++) kind = strcmp(name, kind_name(k)) == 0 ? k : kind;
    bool container = kind == KIND_ARRAY || kind == KIND_OBJECT;
    // The parse position may lie past the end of the text, while a span cannot, so it is brought
    // back to the length.
    return {kind, end > t.len ? t.len : end, compact, kind == KIND_STRING ? decoded(compact) : "",
            container ? static_cast<int64_t>(items_of(compact).size()) : -1};
}

// The value found read from its span against the references: place, kind
// and length, compact form, decoded string, items, and the cursor's items
// joined as the container's compact form.
void check_api_value(checker *c, const rt_string *text, qorj_reading reading, const qorj_value &v,
                     const value_reference &expected) {
    qorj_reader reader{reading, {}, 0};
    // Compares the numbers directly, so the public kind constants and the internal KIND_ ones must
    // keep the same values.
    c->require(static_cast<int64_t>(v.kind) == expected.kind &&
                   static_cast<int64_t>(v.offset + v.length) == expected.end,
               "qorj_find's kind or length differs from the references'");
    const char *span = text->data + v.offset;
    c->require(qorj_minified(span, v.length, &reader) == expected.compact,
               "a span minifies otherwise than the references write its value");
    size_t length = 0;
    // For a string this is the length query and its status is replaced below. For any other kind
    // the status itself is what is tested.
    qorj_status status = qorj_as_string(span, v.length, &reader, nullptr, 0, &length);
    if (v.kind == QORJ_STRING) {
        std::string decoded(length + 1, '\0');
        status = qorj_as_string(span, v.length, &reader, decoded.data(), decoded.size(), &length);
        decoded.resize(length);
        c->require(status == QORJ_OK && decoded == expected.decoded, "a span decodes otherwise than its string");
    } else {
        c->require(status == QORJ_WRONG_KIND, "a value that is no string decodes");
    }
    size_t items = 0;
    status = qorj_items(span, v.length, &reader, &items);
    c->require(expected.items < 0 ? status == QORJ_WRONG_KIND
                                  : status == QORJ_OK && items == static_cast<size_t>(expected.items),
               "a span's items differ from its value's");
    // Scalars have no items, so the cursor part is for arrays and objects alone.
    if (expected.items < 0) return;
    qorj_cursor cursor;
    if (!c->require(qorj_cursor_start(&cursor, span, v.length, &reader) == QORJ_OK, "a cursor does not start")) return;
    bool object = cursor.kind == QORJ_OBJECT, quoted = true;
    std::string joined = object ? "{" : "[";
    size_t counted = 0;
    qorj_value key, value;
    while (qorj_cursor_next(&cursor, &key, &value) == QORJ_OK && value.found) {
        if (counted++ != 0) joined += ",";
        if (object) {
            // Notes whether every key's span is enclosed in two quotes of its own; a length of 1
            // would count one quote twice. If some key is not, the joined text is not compared at
            // the end, though the item count still is.
            quoted &= key.length >= 2 && span[key.offset] == '"' && span[key.offset + key.length - 1] == '"';
            joined += qorj_minified(span + key.offset, key.length, &reader) + ":";
        }
        // Cursor offsets are relative to the span, not to the whole text. Minified pieces put
        // together with commas and colons must rebuild the compact form: {"a": 1, "b":[ ]} gives
        // {"a":1,"b":[]}.
        joined += qorj_minified(span + value.offset, value.length, &reader);
    }
    joined += object ? "}" : "]";
    c->require(counted == items, "the cursor's items are not the container's");
    c->require(!quoted || joined == expected.compact, "the cursor's items do not make the container's compact form");
}

violation check_api(const rt_string *text, const rt_string *key) {
    checker c;
    qor_ffi_begin();
    json_text t = text_of(text);
    const char *bytes = reinterpret_cast<const char *>(t.data);
    size_t len = static_cast<size_t>(t.len);
    fuzz_paths made(key);
    standard_document doc = standard_parse(t);
    // The two references for the given path are worked out once, before the loop: a negative
    // parsed means not found in the standard reading, an empty chained the same in the lenient
    // one.
    int64_t parsed = standard_follow(doc, made.given.steps.data(), static_cast<int64_t>(made.given.steps.size()));
    std::string chained = lenient_chain(&c, text, made.given.steps);
    for (qorj_reading reading : {QORJ_STANDARD, QORJ_LENIENT}) {
        bool standard = reading == QORJ_STANDARD;
        qorj_reader reader{reading, {}, 0};
        qorj_status status = qorj_validate(bytes, len, &reader);
        c.require((status == QORJ_OK) == (standard ? doc.json : tape_json_validate(text) == 1),
                  "qorj_validate differs from the references");
        // The lenient reading must either agree with the standard parser on validity or say that
        // it departed from it. It may note a departure even when both come to the same verdict.
        c.require(standard ? reader.lenient_differs == 0 : reader.lenient_differs != 0 || (status == QORJ_OK) == doc.json,
                  "qorj_validate notes nothing where the readings differ");
        // Refers into reader, so the minify and find calls below use readers of their own and
        // leave this fault unchanged.
        const qorj_error &e = reader.error;
        c.require((e.reason == QORJ_NO_FAULT) == (status == QORJ_OK) && e.offset <= len,
                  "a fault is given for a text that is one value, or none for one that is not, or outside it");
        if (e.reason != QORJ_NO_FAULT) {
            // Lines and columns count from 1, and columns are counted in bytes. For a fault at
            // offset 4, right after a newline at 3, the line is 2, start does not move back, and
            // the column is 1.
            size_t line = 1 + static_cast<size_t>(std::count(bytes, bytes + e.offset, '\n'));
            const char *start = bytes + e.offset;
            while (start > bytes && start[-1] != '\n') start--;
            c.require(e.line == line && e.column == static_cast<size_t>(bytes + e.offset - start) + 1,
                      "a fault's line or column is not its offset's");
        }
        qorj_reader minify_reader{reading, {}, 0};
        // A text that is not JSON has an empty expectation in the standard reading, because
        // qorj_minified gives an empty string for any status but QORJ_OK.
        std::string expected_minified = standard ? (doc.json ? standard_compact(t, doc.values[0]) : "")
                                                 : take(&c, tape_json_stringify(text));
        c.require(qorj_minified(bytes, len, &minify_reader) == expected_minified, "qorj_minify differs from the references");

        std::vector<qorj_step> steps = api_steps(made.given.steps);
        qorj_value value;
        qorj_reader find_reader{reading, {}, 0};
        status = qorj_find_path(bytes, len, &find_reader, steps.data(), steps.size(), &value);
        // A path that is not found is no error: the status is still QORJ_OK, and found tells the
        // difference.
        c.require(status == (standard && !doc.json ? QORJ_NOT_JSON : QORJ_OK), "qorj_find's status differs from the references'");
        // What the lenient reading reads as the standard one does, in a JSON
        // text, it finds where the standard reading does.
        c.require(standard || find_reader.lenient_differs != 0 || !doc.json ||
                      (value.found == (parsed >= 0) &&
                       (!value.found || static_cast<int64_t>(value.offset) == doc.values[static_cast<size_t>(parsed)].start)),
                  "qorj_find notes nothing where the readings find otherwise");
        bool expected_found = standard ? parsed >= 0 : !chained.empty();
        // Goes on to compare the value when both sides found one; a miss on both sides is correct
        // and ends the round.
        if (!c.require(value.found == expected_found, "qorj_find finds otherwise than the references") || !value.found) {
            continue;
        }
        if (standard) {
            const standard_value &v = doc.values[static_cast<size_t>(parsed)];
            c.require(static_cast<int64_t>(value.offset) == v.start, "qorj_find's place differs from the parser's");
            check_api_value(&c, text, reading, value, standard_reference(t, v));
        } else {
            // The chain of single steps yields text without a position, so the start comes from
            // qorj_find itself and the tape engine supplies the end that belongs to it.
            check_api_value(&c, text, reading, value,
                            lenient_reference(t, static_cast<int64_t>(value.offset), chained));
        }
    }
    // The lines of the text put together again are the text.
    qorj_lines lines;
    qorj_lines_start(&lines, bytes, len);
    const char *line;
    size_t line_len;
    std::string joined;
    while (qorj_lines_next(&lines, &line, &line_len, nullptr)) {
        joined.append(line, line_len);
        size_t after = static_cast<size_t>(line - bytes) + line_len;
        // Puts back what lines leave out. In a\r\nb the line a ends at 1, where the \r is
        // restored, and since 2 is still inside the text a newline follows. The line b ends at the
        // length, so nothing is added, and a last line without a newline stays that way.
        if (after < len && bytes[after] == '\r') joined += '\r', after++;
        if (after < len) joined += '\n';
    }
    c.require(joined == std::string(bytes, len), "the lines put together are not the text");
    return verdict(&c);
}

} // namespace

// The names are what find_check looks up, and the order is the one check_all runs in. The size has
// to match the entries: a larger one would leave null names for strcmp to read.
const named_check operation_checks[15] = {
    {"validate", check_validate},     {"stringify", check_stringify},   {"type", check_type},
    {"count", check_count},           {"array_len", check_array_len},   {"object_len", check_object_len},
    {"has_key", check_has_key},       {"get_number", check_get_number}, {"get_bool", check_get_bool},
    {"get", check_get},               {"get_string", check_get_string}, {"array_get", check_array_get},
    {"paths", check_paths},           {"standard", check_standard},     {"api", check_api},
};

// Needs the exact name; an unknown one gives null, which the caller must test before calling the
// result.
operation_check find_check(const char *operation) {
    for (const named_check &entry : operation_checks) {
        if (strcmp(entry.operation, operation) == 0) return entry.check;
    }
    return nullptr;
}

// Stops at the first check that fails and returns its message, so null means that every entry in
// the table held. Both records must be non-null, because some checks read their fields directly.
violation check_all(const rt_string *text, const rt_string *key) {
    for (const named_check &entry : operation_checks) {
        if (violation failed = entry.check(text, key)) return failed;
    }
    return nullptr;
}

// The first byte sets the key length, the key follows, and the rest is the text. Both records
// borrow the input, so it must outlive them; they are not NUL-terminated and must not be released.
key_and_text split_input(const uint8_t *data, size_t size) {
    if (size == 0) return {{nullptr, 0, 0}, {nullptr, 0, 0}};
    // Gives 0 to 15, so 2 and 18 both mean a key of two bytes: with six bytes of input that leaves
    // three for the text. If fewer bytes remain than asked for, as with 15 and a size of 4, the
    // key takes all 3 and the text is empty.
    size_t key_len = data[0] % 16;
    if (key_len > size - 1) key_len = size - 1;
    char *bytes = reinterpret_cast<char *>(const_cast<uint8_t *>(data));
    int64_t text_len = static_cast<int64_t>(size - 1 - key_len);
    return {{bytes + 1, static_cast<int64_t>(key_len), static_cast<int64_t>(key_len)},
            {bytes + 1 + key_len, text_len, text_len}};
}
