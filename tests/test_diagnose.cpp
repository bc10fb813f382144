// SPDX-License-Identifier: MIT
// Where and why a text is not JSON (json/diagnose.h): a table of broken
// texts with the offset and reason each must get.
#include <gtest/gtest.h>

#include <string>

#include "json/diagnose.h"
#include "support.h"

namespace {

json_text text_of_bytes(const std::string &bytes) {
    return {reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int64_t>(bytes.size())};
}

json_fault fault_of(const std::string &bytes) {
    json_fault fault{-1, QORJ_NO_FAULT};
    EXPECT_TRUE(standard_fault(text_of_bytes(bytes), &fault));
    return fault;
}

struct fault_case {
    std::string text;
    int64_t offset;
    qorj_reason reason;
};

void expect_faults(const std::vector<fault_case> &cases) {
    for (const fault_case &c : cases) {
        json_fault got = fault_of(c.text);
        EXPECT_EQ(got.reason, c.reason) << "«" << printable(c.text) << "»";
        EXPECT_EQ(got.offset, c.offset) << "«" << printable(c.text) << "»";
    }
}

TEST(Diagnose, EachReason) {
    expect_faults({
        // Values and what may follow them.
        {"True", 0, QORJ_EXPECTED_VALUE},
        {"\xEF\xBB\xBF[]", 0, QORJ_EXPECTED_VALUE},
        {"[1,]", 3, QORJ_EXPECTED_VALUE},
        {"{\"a\":}", 5, QORJ_EXPECTED_VALUE},
        {"[,1]", 1, QORJ_EXPECTED_VALUE},
        {"'a'", 0, QORJ_EXPECTED_VALUE},
        {"+1", 0, QORJ_EXPECTED_VALUE},
        {".5", 0, QORJ_EXPECTED_VALUE},
        {"\v1", 0, QORJ_EXPECTED_VALUE},
        {"[1 2]", 3, QORJ_EXPECTED_ARRAY_COMMA},
        {"[1}", 2, QORJ_EXPECTED_ARRAY_COMMA},
        {"[0x", 2, QORJ_EXPECTED_ARRAY_COMMA},
        {"[truex]", 5, QORJ_EXPECTED_ARRAY_COMMA},
        {"[\"a\":1]", 4, QORJ_EXPECTED_ARRAY_COMMA},
        {"{\"a\":1]", 6, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\":1 \"b\":2}", 7, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\":1.5.}", 8, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\" 1}", 5, QORJ_EXPECTED_COLON},
        {"{\"a\",1}", 4, QORJ_EXPECTED_COLON},
        {"{,}", 1, QORJ_EXPECTED_KEY},
        {"{a:1}", 1, QORJ_EXPECTED_KEY},
        {"{\"a\":1,}", 7, QORJ_EXPECTED_KEY},
        {"{1:2}", 1, QORJ_EXPECTED_KEY},
        {"1 2", 2, QORJ_TRAILING_CONTENT},
        {"0x", 1, QORJ_TRAILING_CONTENT},
        {"[1]]", 3, QORJ_TRAILING_CONTENT},
        {"{}{}", 2, QORJ_TRAILING_CONTENT},
        {"1\f", 1, QORJ_TRAILING_CONTENT},
        {"1.5.2", 3, QORJ_TRAILING_CONTENT},
        {"1e5e5", 3, QORJ_TRAILING_CONTENT},
        {"truex", 4, QORJ_TRAILING_CONTENT},
        // Texts that end too early.
        {"", 0, QORJ_EMPTY_TEXT},
        {"  ", 2, QORJ_EMPTY_TEXT},
        {" \t\r\n", 4, QORJ_EMPTY_TEXT},
        {"\"abc", 4, QORJ_END_IN_STRING},
        {"\"a\\", 3, QORJ_END_IN_STRING},
        {"\"\\u12", 5, QORJ_END_IN_STRING},
        {"\"\xC3", 2, QORJ_END_IN_STRING},
        {"\"\xF0\x9F\x98", 4, QORJ_END_IN_STRING},
        {"{\"ab", 4, QORJ_END_IN_STRING},
        {"-", 1, QORJ_END_IN_NUMBER},
        {"1.", 2, QORJ_END_IN_NUMBER},
        {"1e", 2, QORJ_END_IN_NUMBER},
        {"[1E-", 4, QORJ_END_IN_NUMBER},
        {"tru", 3, QORJ_END_IN_LITERAL},
        {"[fals", 5, QORJ_END_IN_LITERAL},
        {"n", 1, QORJ_END_IN_LITERAL},
        {"[", 1, QORJ_END_IN_CONTAINER},
        {"[1", 2, QORJ_END_IN_CONTAINER},
        {"[1,", 3, QORJ_END_IN_CONTAINER},
        {"{\"a\"", 4, QORJ_END_IN_CONTAINER},
        {"{\"a\":", 5, QORJ_END_IN_CONTAINER},
        {"{\"a\":[true] ", 12, QORJ_END_IN_CONTAINER},
        // Strings.
        {"\"a\\x\"", 3, QORJ_BAD_ESCAPE},
        {"\"\\U0041\"", 2, QORJ_BAD_ESCAPE},
        {"\"\\'\"", 2, QORJ_BAD_ESCAPE},
        {"\"\\u12G4\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\u12\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\u\"", 3, QORJ_BAD_UNICODE_ESCAPE},
        {"\"a\tb\"", 2, QORJ_CONTROL_IN_STRING},
        {"\"a\nb\"", 2, QORJ_CONTROL_IN_STRING},
        {std::string("\"\0\"", 3), 1, QORJ_CONTROL_IN_STRING},
        {"\"\\\x01\"", 2, QORJ_BAD_ESCAPE},
        {"\"\xC3(", 2, QORJ_BAD_UTF8},
        {"\"\xC3\"", 2, QORJ_BAD_UTF8},
        {"\"\xE0\x80", 2, QORJ_BAD_UTF8},
        {"\"\xE0\xA0(\"", 3, QORJ_BAD_UTF8},
        {"\"\xED\xA0\x80\"", 2, QORJ_BAD_UTF8},
        {"\"\xF0\x8F\xBF\xBF\"", 2, QORJ_BAD_UTF8},
        {"\"\xF4\x90\x80\x80\"", 2, QORJ_BAD_UTF8},
        {"\"\xF0\x9F\x98(\"", 4, QORJ_BAD_UTF8},
        {"\"\x80\"", 1, QORJ_BAD_UTF8},
        {"\"\xC0\xAF\"", 1, QORJ_BAD_UTF8},
        {"\"\xC1\xBF\"", 1, QORJ_BAD_UTF8},
        {"\"\xF5\x80\x80\x80\"", 1, QORJ_BAD_UTF8},
        {"\"\xFF\"", 1, QORJ_BAD_UTF8},
        {"\xFF", 0, QORJ_EXPECTED_VALUE},
        // Numbers.
        {"01", 1, QORJ_LEADING_ZERO},
        {"[01]", 2, QORJ_LEADING_ZERO},
        {"-01", 2, QORJ_LEADING_ZERO},
        {"00", 1, QORJ_LEADING_ZERO},
        {"-a", 1, QORJ_NO_DIGIT},
        {"--1", 1, QORJ_NO_DIGIT},
        {"-.5", 1, QORJ_NO_DIGIT},
        {"1.e", 2, QORJ_NO_DIGIT},
        {"[1.]", 3, QORJ_NO_DIGIT},
        {"1e+x", 3, QORJ_NO_DIGIT},
        {"1ex", 2, QORJ_NO_DIGIT},
        {"1e+-1", 3, QORJ_NO_DIGIT},
        {"-Infinity", 1, QORJ_NO_DIGIT},
        // Literals.
        {"trux", 3, QORJ_BAD_LITERAL},
        {"nulL", 3, QORJ_BAD_LITERAL},
        {"[fx]", 2, QORJ_BAD_LITERAL},
        {"{\"a\":nope}", 6, QORJ_BAD_LITERAL},
    });
}

TEST(Diagnose, JsonTextsHaveNoFault) {
    const char *const texts[] = {
        "0",
        "-0",
        "1.5e-3",
        "1E+400",
        "true",
        "false",
        "null",
        "\"\"",
        " [ ] ",
        "{}",
        "\"\\ud800\"",
        "\"\\uDC00\\u0041\\/\\b\\f\\n\\r\\t\"",
        "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\"",
        "{\"a\":[1,{\"b\":null}],\"c\":\"d\"}\r\n",
        "[[[[]]],{}]",
    };
    for (const char *text : texts) {
        json_fault fault = fault_of(text);
        EXPECT_EQ(fault.reason, QORJ_NO_FAULT) << "«" << printable(text) << "»";
        EXPECT_EQ(fault.offset, static_cast<int64_t>(strlen(text))) << "«" << printable(text) << "»";
    }
}

// Past the levels kept without the heap, and past 64-level words in
// either kind of container: the fault after the closers of many levels.
TEST(Diagnose, DeepNesting) {
    std::string objects;
    for (int i = 0; i < 5000; i++) objects += "{\"k\":";
    objects += "[1]" + std::string(5000, '}');
    std::string arrays = std::string(100000, '[') + std::string(100000, ']');
    expect_faults({
        {std::string(100000, '['), 100000, QORJ_END_IN_CONTAINER},
        {arrays, 200000, QORJ_NO_FAULT},
        {arrays + "]", 200000, QORJ_TRAILING_CONTENT},
        {std::string(100000, '[') + std::string(99999, ']') + "}", 199999, QORJ_EXPECTED_ARRAY_COMMA},
        {objects, static_cast<int64_t>(objects.size()), QORJ_NO_FAULT},
        {objects.substr(0, objects.size() - 1) + "]", static_cast<int64_t>(objects.size()) - 1,
         QORJ_EXPECTED_OBJECT_COMMA},
    });
}

} // namespace
