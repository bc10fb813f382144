// SPDX-License-Identifier: MIT
// qor_json_stringify and the renderer: compact, re-escaped, exact for every
// input, malformed ones included.
#include <gtest/gtest.h>

#include <string>

#include "json/reference/reference.h"
#include "support.h"

namespace {

std::string stringify(const std::string &bytes) {
    text_record r(bytes);
    return take(qor_json_stringify(r.get()));
}

struct render_case {
    std::string text;
    std::string expected;
};

TEST(Stringify, RendersWhatTheParseMadeOfTheText) {
    const render_case cases[] = {
        {"", "null"},
        {" \t\r\n ", "null"},
        {"null", "null"}, {"n", "null"}, {"nope", "null"},
        {"true", "true"}, {"t", "true"}, {"txyz", "true"},
        {"false", "false"}, {"f", "false"}, {"fals", "false"},
        {"abc", "null"}, {"}", "null"}, {"]", "null"}, {",", "null"}, {"+1", "null"}, {".5", "null"},
        {"0", "0"}, {"-0", "0"}, {"-", "0"}, {"007", "7"}, {"-42", "-42"},
        {"1.5", "1"}, {"1e5", "1"}, {"12abc", "12"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "-1"},
        {"18446744073709551616", "0"},
        {"[]", "[]"}, {"[ ]", "[]"}, {"{}", "{}"}, {"{ }", "{}"},
        {"[[]]", "[[]]"}, {"[{}]", "[{}]"},
        {" [ 1 , 2 ] ", "[1,2]"}, {"[1,2", "[1,2]"}, {"[", "[null]"}, {"[1}", "[1]"}, {"[1 2]", "[1]"},
        {"[1,]", "[1,null]"}, {"[,1]", "[null,1]"}, {"[1]x", "[1]"},
        {"{\"a\" : 1 , \"b\" : [true , null]}", "{\"a\":1,\"b\":[true,null]}"},
        {"{\"a\":1", "{\"a\":1}"},
        {"{\"a\"}", "{\"a\":null}"}, {"{\"a\":}", "{\"a\":null}"},
        {"{\"a\":1,}", "{\"a\":1,\"\":null}"},
        {"{", "{\"\":null}"},
        {"{a:1}", "{\":1}\":null}"},
        {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
        {"{\"a\":{\"b\":{}}}", "{\"a\":{\"b\":{}}}"},
        {"{\"a\":1} trailing", "{\"a\":1}"},
        {"[[1,[2,[3]]],{\"x\":[{}]}]", "[[1,[2,[3]]],{\"x\":[{}]}]"},
    };
    for (const auto &c : cases) EXPECT_EQ(stringify(c.text), c.expected) << "text: " << c.text;
}

TEST(Stringify, StringsAreDecodedThenEscapedAgain) {
    const render_case cases[] = {
        {"\"\"", "\"\""},
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"\"\\\"\\\\\\n\\r\\t\"", "\"\\\"\\\\\\n\\r\\t\""},
        {"\"\\/\"", "\"/\""},
        {"\"\\b\\f\"", "\"bf\""},
        {"\"\\q\"", "\"q\""},
        {"\"\\u0041\"", "\"u0041\""},
        {"\"a\tb\"", "\"a\\tb\""},
        {"\"a\nb\"", "\"a\\nb\""},
        {"\"a\rb\"", "\"a\\rb\""},
        {"\"abc", "\"abc\""},
        {"\"ab\\", "\"ab\\\\\""},
        {"\"x\\\"", "\"x\\\"\""},
        {"[\"x\\ty\"]", "[\"x\\ty\"]"},
        {std::string("\"a\0b\"", 5), "\"ab\""},
        {std::string("\"a\\\0b\"", 6), "\"ab\""},
        {"\"\x01\x7f\"", "\"\x01\x7f\""},
        {"\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
    };
    for (const auto &c : cases) EXPECT_EQ(stringify(c.text), c.expected) << "text: " << c.text;
}

TEST(Stringify, KeysAreDecodedThenEscapedLikeValues) {
    const render_case cases[] = {
        {"{\"t\tk\":1}", "{\"t\\tk\":1}"},
        {"{\"a\\nb\":\"a\\nb\"}", "{\"a\\nb\":\"a\\nb\"}"},
        {"{\"a\\\"b\":1}", "{\"a\\\"b\":1}"},
        {"{\"\\u0041\":1}", "{\"u0041\":1}"},
        {std::string("{\"a\0b\":1}", 9), "{\"ab\":1}"},
        {"{\"k\\", "{\"k\\\\\":null}"},
    };
    for (const auto &c : cases) EXPECT_EQ(stringify(c.text), c.expected) << "text: " << c.text;
}

TEST(Stringify, LargeContainersComeBackWhole) {
    for (int n : {64, 65, 300}) {
        std::string array = "[", object = "{";
        for (int i = 0; i < n; i++) {
            array += (i ? "," : "") + std::to_string(i);
            object += (i ? ",\"" : "\"") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
        }
        array += "]";
        object += "}";
        EXPECT_EQ(stringify(array), array);
        EXPECT_EQ(stringify(object), object);
        EXPECT_EQ(stringify(" " + object + " "), object);
    }
}

TEST(Stringify, DeepNestingRendersWithoutCallStack) {
    const int depth = 300000;
    EXPECT_EQ(stringify(std::string(depth, '[')), std::string(depth, '[') + "null" + std::string(depth, ']'));
    std::string nested;
    for (int i = 0; i < depth; i++) nested += "{\"a\":";
    std::string expected = nested + "null";
    for (int i = 0; i < depth; i++) expected += "}";
    EXPECT_EQ(stringify(nested), expected);
}

TEST(Stringify, OutputIsStableAndValidates) {
    const char *texts[] = {"{\"a\" : [1, \"x\\u0041\\\\\", {\"b\":tru}], \"c\":-}", "[1.5, 2]", "{a:1}",
                           "\"\\\\\\\"", "[\"\t\", {\"\\n\":\"\\r\"}]"};
    for (const char *t : texts) {
        std::string once = stringify(t);
        EXPECT_EQ(stringify(once), once) << t;
        text_record r(once);
        EXPECT_EQ(qor_json_validate(r.get()), 1) << once;
    }
}

TEST(IntToString, CoversTheWholeRange) {
    const struct {
        int64_t value;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {10, "10"}, {INT64_MAX, "9223372036854775807"},
                 {INT64_MIN, "-9223372036854775808"}, {INT64_MIN + 1, "-9223372036854775807"}};
    for (const auto &c : cases) {
        string_builder *b = sb_new();
        int_to_string(b, c.value);
        EXPECT_STREQ(b->buf, c.text);
        sb_free(b);
    }
}

TEST(Stringify, RefusedHeapGivesNullAndTheFlag) {
    text_record r("[\"" + std::string(5000, 'x') + "\"]");
    // Refuse the first allocation, then the second, ... until the call
    // needs no more than the heap gives.
    int refused = 0;
    for (int nth = 1;; nth++) {
        qor_ffi_begin();
        heap_fail_from(nth);
        rt_string *result = qor_json_stringify(r.get());
        heap_fail_from(0);
        if (result != nullptr) {
            EXPECT_EQ(take(result).size(), 5004u);
            EXPECT_EQ(qor_ffi_has_error(), 0);
            break;
        }
        refused++;
        EXPECT_EQ(qor_ffi_has_error(), 1) << nth;
        EXPECT_STREQ(qor_ffi_error_message(), "out of memory");
        qor_ffi_end();
    }
    EXPECT_GE(refused, 1);
}

} // namespace
