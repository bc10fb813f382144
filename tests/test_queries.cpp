// SPDX-License-Identifier: MIT
// Shape and scalar queries of the top-level value, and the member lookup.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

namespace {

std::string type_of(const std::string &bytes) {
    text_record r(bytes);
    return take(qor_json_type(r.get()));
}

// The first byte after any blanks settles the kind, and what follows is not checked: "fxxxx" is a
// bool and a lone "-" is a number. A first byte that starts no value, as in "+1" or "]", gives
// null, and so does a text with nothing in it.
TEST(Type, NamesTheRootKind) {
    const struct {
        std::string text, name;
    } cases[] = {
        {"", "null"}, {"   ", "null"}, {"x", "null"}, {"+1", "null"}, {"]", "null"}, {"nope", "null"},
        {"true", "bool"}, {"fxxxx", "bool"}, {"-", "number"}, {"1.5", "number"}, {"\"abc", "string"},
        {"[", "array"}, {"{", "object"}, {" {\"a\":1} x", "object"},
    };
    for (const auto &c : cases) EXPECT_EQ(type_of(c.text), c.name) << c.text;
    EXPECT_EQ(take(qor_json_type(nullptr)), "null");
}

TEST(Type, EveryAnswerIsAFreshRecord) {
    text_record r("[]");
    rt_string *a = qor_json_type(r.get());
    // The second answer is asked for while the first is still held. Were the first given back
    // before this call, the heap could hand out the same address again and the comparison of the
    // data pointers would prove nothing.
    rt_string *b = qor_json_type(r.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->data, b->data);
    EXPECT_EQ(take(a), "array");
    EXPECT_EQ(take(b), "array");
}

TEST(Counts, CountAndLengthsOfTheRoot) {
    const struct {
        std::string text;
        // The count is the root plus its direct parts, with a key and its value as two:
        // {"a":1,"b":2} gives 1 + 2 * 2 = 5, and [[1,2]] gives 2 because the inner elements are
        // left out. A length is -1 when the root is of another kind. A missing part still counts,
        // so "[" has one element and "[1,]" has two.
        int64_t count, array_len, object_len;
    } cases[] = {
        {"{\"a\":1,\"b\":2}", 5, -1, 2},
        {"[1,2,3]", 4, 3, -1},
        {"[]", 1, 0, -1},
        {"{}", 1, -1, 0},
        {"\"x\"", 1, -1, -1},
        {"", 1, -1, -1},
        {"[[1,2]]", 2, 1, -1},
        {"{\"a\":{\"b\":1,\"c\":2}}", 3, -1, 1},
        {"[", 2, 1, -1},
        {"[1,]", 3, 2, -1},
        {"{\"a\":1,}", 5, -1, 2},
        {"{", 3, -1, 1},
    };
    for (const auto &c : cases) {
        text_record r(c.text);
        EXPECT_EQ(qor_json_count(r.get()), c.count) << c.text;
        EXPECT_EQ(qor_json_array_len(r.get()), c.array_len) << c.text;
        EXPECT_EQ(qor_json_object_len(r.get()), c.object_len) << c.text;
    }
}

TEST(Counts, SeeContainersBeyondTheirBlocks) {
    std::string array = "[", object = "{";
    for (int i = 0; i < 1000; i++) {
        array += (i ? "," : "") + std::to_string(i);
        object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text_record a(array + "]"), o(object + "}");
    // 1 + 1000 elements here, and 1 + 2 * 1000 for the object below.
    EXPECT_EQ(qor_json_count(a.get()), 1001);
    EXPECT_EQ(qor_json_array_len(a.get()), 1000);
    EXPECT_EQ(qor_json_count(o.get()), 2001);
    EXPECT_EQ(qor_json_object_len(o.get()), 1000);
    text_record k39("k39"), k999("k999");
    EXPECT_EQ(qor_json_get_number(o.get(), k39.get()), 39);
    // The last member, so the lookup has to walk the whole object.
    EXPECT_EQ(qor_json_get_number(o.get(), k999.get()), 999);
}

// One row per (text, key): what each keyed query answers.
struct keyed_case {
    std::string text, key;
    // A number of 0 can mean a missing key, a value of another kind or a real zero; has_key tells
    // the first from the others. A boolean of -1 stands for both a miss and a value that is not a
    // bool.
    int64_t has_key, number, boolean;
};

TEST(KeyedQueries, FirstMatchByRawKeyBytesDecides) {
    const keyed_case cases[] = {
        {"{\"a\":1}", "a", 1, 1, -1},
        {"{\"a\":1}", "b", 0, 0, -1},
        {"{\"a\":null}", "a", 1, 0, -1},
        {"{\"a\":}", "a", 1, 0, -1},
        {"{\"a\":{\"b\":1}}", "b", 0, 0, -1},
        {"[1,2]", "a", 0, 0, -1},
        {"{\"A\":1}", "a", 0, 0, -1},
        {"{\"a \":1}", "a", 0, 0, -1},
        {"{\"a \":1}", "a ", 1, 1, -1},
        {"{\"\":5}", "", 1, 5, -1},
        {"{\"a\":1}", "", 0, 0, -1},
        {"{\"a\":1,}", "", 1, 0, -1},
        {"{", "", 1, 0, -1},
        {"{\"a\\u0062\":1}", "a\\u0062", 1, 1, -1},
        {"{\"a\\u0062\":1}", "ab", 0, 0, -1},
        {"{\"a\\\"b\":1}", "a\\\"b", 1, 1, -1},
        {"{\"a\\\"b\":1}", "a\"b", 0, 0, -1},
        {"{ \"a\" : 7 , \"b\" : -3 }", "b", 1, -3, -1},
        {"{\"a\":007}", "a", 1, 7, -1},
        {"{\"a\":1.5}", "a", 1, 1, -1},
        {"{\"a\":-}", "a", 1, 0, -1},
        {"{\"a\":\"1\"}", "a", 1, 0, -1},
        {"{\"n\":9223372036854775808}", "n", 1, INT64_MIN, -1},
        {"{\"a\":2,\"a\":3}", "a", 1, 2, -1},
        {"{\"a\":\"x\",\"a\":2}", "a", 1, 0, -1},
        {"{\"a\":true,\"a\":2}", "a", 1, 0, 1},
        {"{\"a\":true}", "a", 1, 0, 1},
        {"{\"a\":false}", "a", 1, 0, 0},
        {"{\"a\":\"true\"}", "a", 1, 0, -1},
        {"{\"a\":[true]}", "a", 1, 0, -1},
        {"[true]", "a", 0, 0, -1},
        {"{\"b\":tru}", "b", 1, 0, 1},
        {"{\"b\":fals}", "b", 1, 0, 0},
        {"{\"a\":1}x", "a", 1, 1, -1},
        {"", "a", 0, 0, -1},
        {std::string("{\"a\0b\":4}", 9), std::string("a\0b", 3), 1, 4, -1},
        {std::string("{\"a\0b\":4}", 9), "ab", 0, 0, -1},
        {"{\"ab", "ab", 1, 0, -1},
    };
    for (const auto &c : cases) {
        text_record text(c.text), key(c.key);
        EXPECT_EQ(qor_json_has_key(text.get(), key.get()), c.has_key) << c.text << " / " << c.key;
        EXPECT_EQ(qor_json_get_number(text.get(), key.get()), c.number) << c.text << " / " << c.key;
        EXPECT_EQ(qor_json_get_bool(text.get(), key.get()), c.boolean) << c.text << " / " << c.key;
    }
}

TEST(KeyedQueries, NullKeyAndNullTextMatchNothing) {
    // The only key is the empty one and its value is true, so a null key treated as an empty key
    // would show up as 1 in has_key and get_bool.
    text_record text("{\"\":true}");
    EXPECT_EQ(qor_json_has_key(text.get(), nullptr), 0);
    EXPECT_EQ(qor_json_get_number(text.get(), nullptr), 0);
    EXPECT_EQ(qor_json_get_bool(text.get(), nullptr), -1);
    text_record key("");
    EXPECT_EQ(qor_json_has_key(nullptr, key.get()), 0);
    // A record that claims one byte but has no data pointer must miss as well, without being read.
    rt_string no_data{nullptr, 1, 1};
    EXPECT_EQ(qor_json_has_key(text.get(), &no_data), 0);
}

TEST(Queries, RefusedHeapGivesTheMissValuesAndTheFlag) {
    // The first member is deep enough that the open containers outgrow
    // their inline room, so reaching "b" needs the heap.
    text_record text("{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + ",\"b\":true}"), key("b");
    // The text and the key are built before this line, so the refusal meets the queries and not
    // the test's own setup.
    heap_fail_from(1);
    qor_ffi_begin();
    EXPECT_EQ(qor_json_count(text.get()), 0);
    EXPECT_EQ(qor_json_object_len(text.get()), -1);
    EXPECT_EQ(qor_json_has_key(text.get(), key.get()), 0);
    EXPECT_EQ(qor_json_get_number(text.get(), key.get()), 0);
    EXPECT_EQ(qor_json_get_bool(text.get(), key.get()), -1);
    // The other queries have a number to give on failure; this one answers with a record, which
    // itself needs the heap, so it gives null.
    EXPECT_EQ(qor_json_type(text.get()), nullptr);
    heap_fail_from(0);
    // The flag outlasts the refusal: it is read after the heap is restored, and it is what tells
    // these answers from ordinary misses.
    EXPECT_EQ(qor_ffi_has_error(), 1);
    EXPECT_STREQ(qor_ffi_error_message(), "out of memory");
    qor_ffi_end();
    // The same records answer properly once the heap is back: "b" is true, and the count is 1 + 2
    // * 2 = 5 however deep the first member goes.
    EXPECT_EQ(qor_json_get_bool(text.get(), key.get()), 1);
    EXPECT_EQ(qor_json_count(text.get()), 5);
}

} // namespace
