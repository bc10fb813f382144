// SPDX-License-Identifier: MIT
// The public C API (qorj.h) held to the references on every block kernel
// and in both readings, over a table of texts and the corpus documents:
// whole texts (validate, minify), paths (every value found, its kind, place
// and length), every value found read from its span (compact form, decoded
// string, items, integer, bool), and the cursor over every container found.
// The standard reading answers as the plain standard parser
// (json/reference/standard.h); the lenient one as the tape engine
// (json/reference/reference.h) and the twenty exports chained for a path.
// Where the lenient reading notes nothing read otherwise, its answers are
// the standard ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api_support.h"
#include "corpus.h"
#include "json/engine.h"
#include "json/reference/reference.h"
#include "json/reference/standard.h"
#include "support.h"

namespace {

const std::vector<std::string> TEXTS = {
    "", " ", "\n\t ", "1", "-0", "1.5", "1e3", "007", "123456789012345678901",
    "true", "false", "null", "trux", "t", "f", "nul", "tr ue",
    "\"a\"", "\"a\\u00e9\\n\\/\"", "\"\\ud83d\\ude00\"", "\"\\ud800\"", "\"a\tb\"", "\"abc", "\"ab\\", "\"\"",
    "[]", "[ ]", "[1,2,3]", "[1.5,2]", "[1,]", "[", "[1", "[1,2 3]", "[1}", "[t", "[\"x", " [ 1 , [ 2 , 3 ] ] ",
    "{}", "{\"a\":1}", "{\"a\":1,\"b\":[true,null,{\"c\":\"x\"}],\"c\":{\"d\":-7}}", "{\"a\"", "{\"a\":", "{ ",
    "{\"a\":1,", "{a:1}", "{\"a\" 1}", "{\"a\":1]", "{\"a\":1}x", "{\"a\":1} \n", "\xEF\xBB\xBF[]",
    "[\"\xc3\xa9\", \"\xc3\"]", "{\"k\\\"ey\":{\"a\\u0062\":2,\"ab\":3}}", "{\"a\":1,\"a\":{\"b\":2}}",
    "\r\n[\r\n1,\r\n{\"b\" : \"\\t\"}\r\n]\r\n", "{\"0\":[10,{\"1\":\"deep\"}],\"1\":[[],[1,[2]]]}",
    "[\"\\u0000\", \"a\\u0000b\"]", std::string("[\"a\0b\", 1]", 10), "{\"x\":1.5,\"y\":[1e5,-0,01]}",
    std::string(300, '[') + std::string(300, ']'), "[" + std::string(2000, ' ') + "\"" + std::string(700, 's') + "\"]",
};

const std::vector<std::string> POINTERS = {
    "", "/a", "/b", "/c", "/b/2/c", "/c/d", "/0", "/1", "/2", "/0/1/1", "/1/1/1/0", "/k\"ey/ab", "/k\"ey/a\\u0062",
    "/x", "/y/1", "/-", "/",
};

const std::vector<std::string> CORPUS_POINTERS = {
    "", "/statuses", "/statuses/0", "/statuses/3/user", "/statuses/0/id", "/statuses/99/text",
    "/statuses/50/entities/hashtags", "/search_metadata/count", "/events/138586341", "/performances/0/prices",
    "/features/0/geometry/coordinates/0", "/type",
};

// Where the tape engine's lenient parse ends the value at `pos`, cut at the
// text's end.
int64_t lenient_end(const std::string &text, int64_t pos) {
    json_text t{reinterpret_cast<const unsigned char *>(text.data()), static_cast<int64_t>(text.size())};
    node_tape *tape = tape_new();
    int64_t end = parse_value(tape, t, pos).pos;
    tape_free(tape);
    return end > t.len ? t.len : end;
}

// The kind of a compact value, from its first byte; -1 for none.
int64_t kind_of_compact(const std::string &compact) {
    switch (compact.empty() ? '\0' : compact[0]) {
    case 'n': return KIND_NULL;
    case 't':
    case 'f': return KIND_BOOL;
    case '"': return KIND_STRING;
    case '[': return KIND_ARRAY;
    case '{': return KIND_OBJECT;
    default: return compact[0] == '-' || (compact[0] >= '0' && compact[0] <= '9') ? KIND_NUMBER : -1;
    }
}

// The cursor's items joined as compact JSON, "[...]" or "{...}" as the
// container's own compact form writes it; "<status N>" when a call fails.
// *quoted_keys is false when a lenient key does not lie between quotes (the
// lenient reading takes any byte for them), whose span is no string.
std::string joined_items(const std::string &json, qorj_reading reading, size_t *count, bool *quoted_keys) {
    qorj_reader reader{reading, {}, 0};
    qorj_cursor cursor;
    qorj_status status = qorj_cursor_start(&cursor, json.data(), json.size(), &reader);
    if (status != QORJ_OK) return "<status " + std::to_string(status) + ">";
    bool object = cursor.kind == QORJ_OBJECT;
    std::string out = object ? "{" : "[";
    *count = 0;
    *quoted_keys = true;
    for (;;) {
        qorj_value key, value;
        status = qorj_cursor_next(&cursor, &key, &value);
        if (status != QORJ_OK) return "<status " + std::to_string(status) + ">";
        if (!value.found) break;
        if (key.found != object) return "<a key where there is none, or none where there is one>";
        if (*count != 0) out += ",";
        if (object) {
            *quoted_keys &= key.length >= 2 && json[key.offset] == '"' && json[key.offset + key.length - 1] == '"';
            out += minified(json.data() + key.offset, key.length, &reader) + ":";
        }
        out += minified(json.data() + value.offset, value.length, &reader);
        *count += 1;
    }
    return out + (object ? "}" : "]");
}

// What the references say of a span read as a text of its own: its compact
// form, the decoded content of a string, the items of a container, the
// integer of a lenient number ("" and -1 where they say nothing).
struct reference_answers {
    std::string compact;
    int64_t kind = -1;
    std::string decoded;
    int64_t items = -1;
    int64_t integer = 0;
};

// The items of a compact array or object: its text split at the commas
// outside nested values and strings.
int64_t items_of_compact(const std::string &compact) {
    if (compact.size() <= 2) return 0;
    int64_t items = 1, depth = 0;
    for (size_t i = 1; i + 1 < compact.size(); i++) {
        char c = compact[i];
        if (c == '"') {
            for (i++; compact[i] != '"'; i++) i += compact[i] == '\\' ? 1 : 0;
        } else if (c == '[' || c == '{') {
            depth++;
        } else if (c == ']' || c == '}') {
            depth--;
        } else if (c == ',' && depth == 0) {
            items++;
        }
    }
    return items;
}

// The content of a compact string: the five pairs the compact form writes
// undone.
std::string undo_escapes(const std::string &quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c == '\\') {
            c = quoted[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out.push_back(c);
    }
    return out;
}

reference_answers reference_of(const std::string &span, qorj_reading reading) {
    reference_answers r;
    if (reading == QORJ_LENIENT) {
        rt_string record = record_over(span.data(), span.size());
        r.compact = take(tape_json_stringify(&record));
        r.kind = kind_of_compact(r.compact);
        if (r.compact[0] == '"') r.decoded = undo_escapes(r.compact);
        if (r.compact[0] == '[' || r.compact[0] == '{') r.items = items_of_compact(r.compact);
        if (r.compact[0] == '-' || (r.compact[0] >= '0' && r.compact[0] <= '9')) {
            r.integer = static_cast<int64_t>(strtoull(r.compact.c_str() + (r.compact[0] == '-'), nullptr, 10));
            if (r.compact[0] == '-') r.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(r.integer));
        }
        return r;
    }
    json_text t{reinterpret_cast<const unsigned char *>(span.data()), static_cast<int64_t>(span.size())};
    standard_document doc = standard_parse(t);
    if (!doc.json) return {"<not JSON>", -1, "", -1, 0};
    const standard_value &v = doc.values[0];
    r.compact = standard_compact(t, v);
    r.kind = v.kind;
    if (v.kind == KIND_STRING) r.decoded = standard_decoded(t, v);
    if (v.kind == KIND_ARRAY || v.kind == KIND_OBJECT) r.items = static_cast<int64_t>(v.items.size());
    return r;
}

// Every answer for a value found, through its span, against the
// references on the span.
void expect_value_agrees(const std::string &text, const named_reading &reading, const qorj_value &v,
                         const std::string &where) {
    exact_bytes span(span_of(text, v));
    reference_answers reference = reference_of(span_of(text, v), reading.api);
    EXPECT_EQ(static_cast<int64_t>(v.kind), reference.kind) << where;
    qorj_reader reader{reading.api, {}, 0};
    std::string compact = minified(span.data(), span.size(), &reader);
    EXPECT_EQ(compact, reference.compact) << where;
    if (v.kind == QORJ_STRING) {
        EXPECT_EQ(decoded(span.data(), span.size(), &reader), reference.decoded) << where;
    } else {
        EXPECT_EQ(decoded(span.data(), span.size(), &reader), "<status 2>") << where;
    }
    size_t items = 0;
    qorj_status status = qorj_items(span.data(), span.size(), &reader, &items);
    if (reference.items < 0) {
        EXPECT_EQ(status, QORJ_WRONG_KIND) << where;
    } else {
        EXPECT_EQ(status, QORJ_OK) << where;
        EXPECT_EQ(static_cast<int64_t>(items), reference.items) << where;
        size_t counted = 0;
        bool quoted_keys = true;
        std::string joined = joined_items(span_of(text, v), reading.api, &counted, &quoted_keys);
        if (quoted_keys) {
            EXPECT_EQ(joined, reference.compact) << where;
        }
        EXPECT_EQ(counted, items) << where;
    }
    bool flag = false;
    status = qorj_as_bool(span.data(), span.size(), &reader, &flag);
    EXPECT_EQ(status, v.kind == QORJ_BOOL ? QORJ_OK : QORJ_WRONG_KIND) << where;
    if (status == QORJ_OK) {
        EXPECT_EQ(flag, text[v.offset] == 't') << where;
    }
    if (reading.api == QORJ_STANDARD && v.kind == QORJ_NUMBER) {
        // glibc's strtod rounds correctly, in the C locale the tests run in.
        double number = 0, expected = strtod(span_of(text, v).c_str(), nullptr);
        status = qorj_as_double(span.data(), span.size(), &reader, &number);
        EXPECT_EQ(status, std::isinf(expected) ? QORJ_OUT_OF_RANGE : QORJ_OK) << where;
        EXPECT_EQ(number, expected) << where;
    }
    if (reading.api == QORJ_LENIENT) {
        int64_t number = 0;
        status = qorj_as_int64(span.data(), span.size(), &reader, &number);
        EXPECT_EQ(status, v.kind == QORJ_NUMBER ? QORJ_OK : QORJ_WRONG_KIND) << where;
        if (status == QORJ_OK) {
            EXPECT_EQ(number, reference.integer) << where;
        }
    }
}

// What the references say of a whole text and of the values of its paths.
struct text_references {
    standard_document doc;       // the plain standard parser's
    std::string standard_minified; // "<status 1>" when the text is not JSON
    std::vector<int64_t> standard_found; // per pointer: the parser's value, or -1
    bool lenient_valid;
    std::string lenient_minified;
    std::vector<std::string> lenient_found; // per pointer: the exports' chain, or "-"
};

text_references references_of(const std::string &text, const std::vector<std::string> &pointers) {
    text_references r;
    json_text t{reinterpret_cast<const unsigned char *>(text.data()), static_cast<int64_t>(text.size())};
    r.doc = standard_parse(t);
    r.standard_minified = r.doc.json ? standard_compact(t, r.doc.values[0]) : "<status 1>";
    rt_string record = record_over(text.data(), text.size());
    r.lenient_valid = tape_json_validate(&record) == 1;
    r.lenient_minified = take(tape_json_stringify(&record));
    for (const std::string &pointer : pointers) {
        pointer_path p(pointer);
        r.standard_found.push_back(standard_follow(r.doc, p.steps.data(), p.count));
        r.lenient_found.push_back(lenient_chain(text, pointer));
    }
    return r;
}

// Every call on one text in one reading against the references.
void expect_text_agrees(const std::string &text, const std::vector<std::string> &pointers,
                        const text_references &references, const named_reading &reading, const std::string &kernel) {
    exact_bytes bytes(text);
    std::string where = std::string(reading.name) + ", " + kernel + " kernel, «" +
                        printable(text.size() > 80 ? text.substr(0, 80) + "..." : text) + "»";
    const bool standard = reading.api == QORJ_STANDARD;

    // Whole texts. What the lenient reading reads as the standard one does
    // gets the standard verdict and, in a JSON text, the standard places.
    qorj_reader reader{reading.api, {}, 0};
    qorj_status status = qorj_validate(bytes.data(), bytes.size(), &reader);
    bool valid = standard ? references.doc.json : references.lenient_valid;
    EXPECT_EQ(status == QORJ_OK, valid) << where;
    EXPECT_EQ(reader.error.reason == QORJ_NO_FAULT, status == QORJ_OK) << where;
    if (standard || reader.lenient_differs == 0) {
        EXPECT_EQ(status == QORJ_OK, references.doc.json) << where << ", nothing noted";
    }
    qorj_reader minify_reader{reading.api, {}, 0};
    std::string got = minified(bytes.data(), bytes.size(), &minify_reader);
    EXPECT_EQ(got, standard ? references.standard_minified : references.lenient_minified) << where;

    // Paths: one read, then each value found.
    compiled_pointers paths(pointers);
    ASSERT_EQ(paths.status(), QORJ_OK);
    std::vector<qorj_value> values(pointers.size());
    qorj_reader find_reader{reading.api, {}, 0};
    status = qorj_find(bytes.data(), bytes.size(), &find_reader, paths.get(), values.data());
    EXPECT_EQ(status, standard && !references.doc.json ? QORJ_NOT_JSON : QORJ_OK) << where;
    bool read_alike = standard || find_reader.lenient_differs == 0;
    for (size_t i = 0; i < pointers.size(); i++) {
        std::string at = where + " " + pointers[i];
        const qorj_value &v = values[i];
        int64_t parsed = references.standard_found[i];
        if (standard || (read_alike && references.doc.json)) {
            // The plain parser's value, in place.
            ASSERT_EQ(v.found, parsed >= 0) << at;
            if (parsed >= 0) {
                const standard_value &value = references.doc.values[static_cast<size_t>(parsed)];
                EXPECT_EQ(static_cast<int64_t>(v.kind), value.kind) << at;
                EXPECT_EQ(static_cast<int64_t>(v.offset), value.start) << at;
                EXPECT_EQ(static_cast<int64_t>(v.offset + v.length), value.end) << at;
            }
        }
        if (!standard) {
            // The exports' chain, and the value's end where the tape engine
            // ends it.
            ASSERT_EQ(v.found, references.lenient_found[i] != "-") << at;
            if (v.found) {
                qorj_reader span_reader{QORJ_LENIENT, {}, 0};
                EXPECT_EQ(minified(bytes.data() + v.offset, v.length, &span_reader), references.lenient_found[i]) << at;
                EXPECT_EQ(static_cast<int64_t>(v.offset + v.length), lenient_end(text, static_cast<int64_t>(v.offset)))
                    << at;
            }
        }
        if (v.found) expect_value_agrees(text, reading, v, at);
    }
    if (standard) {
        EXPECT_EQ(reader.lenient_differs, 0) << where;
        EXPECT_EQ(minify_reader.lenient_differs, 0) << where;
        EXPECT_EQ(find_reader.lenient_differs, 0) << where;
    }
}

void expect_all_agree(const std::string &text, const std::vector<std::string> &pointers) {
    const text_references references = references_of(text, pointers);
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const named_reading &reading : READINGS) {
            expect_text_agrees(text, pointers, references, reading, block_kernel_name(k));
        }
    }
    use_block_kernel(-1);
}

TEST(Api, EveryCallAnswersAsTheReferences) {
    for (const std::string &text : TEXTS) expect_all_agree(text, POINTERS);
}

TEST(Api, EveryCallAnswersAsTheReferencesOnTheCorpus) {
    std::vector<corpus_document> documents = corpus_documents();
    if (documents.empty()) GTEST_SKIP() << corpus_missing();
    for (const corpus_document &document : documents) expect_all_agree(document.bytes, CORPUS_POINTERS);
}

// The lenient cursor over a top-level container gives the items the twenty
// exports count, element i as qor_json_array_get gives it.
TEST(Api, TheLenientCursorGivesTheExportsItems) {
    for (const std::string &text : TEXTS) {
        rt_string record = record_over(text.data(), text.size());
        int64_t elements = qor_json_array_len(&record), members = qor_json_object_len(&record);
        qorj_reader reader{QORJ_LENIENT, {}, 0};
        qorj_cursor cursor;
        qorj_status status = qorj_cursor_start(&cursor, text.data(), text.size(), &reader);
        if (elements < 0 && members < 0) {
            EXPECT_EQ(status, QORJ_WRONG_KIND) << printable(text);
            continue;
        }
        ASSERT_EQ(status, QORJ_OK) << printable(text);
        int32_t i = 0;
        for (qorj_value value; qorj_cursor_next(&cursor, nullptr, &value) == QORJ_OK && value.found; i++) {
            if (elements < 0) continue;
            EXPECT_EQ(minified(text.data() + value.offset, value.length, &reader), take(qor_json_array_get(&record, i)))
                << printable(text) << " element " << i;
        }
        EXPECT_EQ(i, elements < 0 ? members : elements) << printable(text);
    }
}

} // namespace
