// SPDX-License-Identifier: MIT
// qor_json_stringify and the renderer: compact, re-escaped, exact for every
// input, malformed ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/engine.h"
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

// Bodies of 16 bytes and more are scanned 16 bytes at a time: each byte
// that needs care there, at the start of a long body.
TEST(Stringify, LongBodiesAreEscapedLikeShortOnes) {
    const render_case cases[] = {
        {"\t", "\\t"}, {"\n", "\\n"}, {"\r", "\\r"}, {std::string("\0", 1), ""},
        {"\\\"", "\\\""}, {"\\\\", "\\\\"}, {"\\q", "q"},
    };
    const std::string rest(20, 'x');
    for (const auto &c : cases) {
        EXPECT_EQ(stringify("\"" + c.text + rest + "\""), "\"" + c.expected + rest + "\"") << "text: " << c.text;
    }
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

// ---- Outputs the size of the writer's buffer ----
// Results start in 256 bytes of the caller's stack, then move to the heap,
// doubling: at each of these sizes, one byte too many or too few written
// before the buffer changes hands goes past its end.
const int64_t HAND_OVER_SIZES[] = {256, 512, 1024, 2048, 4096};

// [1,1,...,1] of exactly `size` bytes (size >= 3): a last number of one or
// two digits.
std::string numbers_of_size(int64_t size) {
    std::string numbers = "[";
    for (int64_t i = 0; i < (size - 3) / 2; i++) numbers += "1,";
    return numbers + std::string(size % 2 == 0 ? 2 : 1, '1') + "]";
}

// Compact outputs of exactly `size` bytes (size >= 9), each with texts that
// render to it, whose last bytes reach the writer in different ways.
struct sized_output {
    std::string compact;
    std::vector<std::string> texts;
};

std::vector<sized_output> outputs_of_size(int64_t size) {
    std::string numbers = numbers_of_size(size);
    std::string items = numbers.substr(1, numbers.size() - 2);
    std::string last = items.substr(items.rfind(',') + 1);
    std::string items_but_last = items.substr(0, items.size() - last.size());
    std::string member = numbers_of_size(size - 6);
    std::string letters(static_cast<size_t>(size - 5), 's');
    // The numbers copied block by block, a block ending where the buffer
    // does at 256, 512...; with no block ending there; with the closer
    // written by the lenient walk; with the last number rewritten. The
    // object written whole by the lenient walk, from the '=' taken as ':'.
    // The string's escape pair \/ written as its byte.
    return {
        {numbers, {numbers, "[ " + items + "]", "[" + items + "}", "[" + items_but_last + "0" + last + "]"}},
        {"{\"a\":" + member + "}", {"{\"a\":" + member + "}", "{\"a\"=" + member + "}"}},
        {"[\"" + letters + "/\"]", {"[\"" + letters + "\\/\"]"}},
    };
}

// A long text in a failure message: its size and its last bytes.
std::string shown(const std::string &text) {
    return std::to_string(text.size()) + " bytes ending " + text.substr(text.size() - 12);
}

TEST(Stringify, OutputsOfEverySizeWhereTheBufferChangesHands) {
    text_record key("a");
    for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
        use_block_kernel(kernel);
        for (int64_t hand_over : HAND_OVER_SIZES) {
            for (int64_t size = hand_over - 1; size <= hand_over + 1; size++) {
                for (const sized_output &output : outputs_of_size(size)) {
                    EXPECT_EQ(static_cast<int64_t>(output.compact.size()), size);
                    for (const std::string &text : output.texts) {
                        text_record member("{\"a\":" + text + "}"), element("[" + text + "]");
                        std::string where = std::string(block_kernel_name(kernel)) + " kernel, " + shown(text);
                        EXPECT_EQ(stringify(text), output.compact) << where;
                        EXPECT_EQ(take(qor_json_get(member.get(), key.get())), output.compact) << where;
                        EXPECT_EQ(take(qor_json_array_get(element.get(), 0)), output.compact) << where;
                    }
                }
            }
        }
    }
    use_block_kernel(-1);
}

// A write past a stack buffer need not change any answer of the Release
// build: the writer is given its first room with guard bytes after it,
// which must stay as they are.
TEST(Stringify, WriterKeepsWithinTheRoomItIsGiven) {
    const char GUARD = 0x5A;
    const size_t GUARD_BYTES = 64;
    for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
        use_block_kernel(kernel);
        for (int64_t room : HAND_OVER_SIZES) {
            for (int64_t size = room - 1; size <= room + 1; size++) {
                for (const sized_output &output : outputs_of_size(size)) {
                    for (const std::string &text : output.texts) {
                        std::vector<char> storage(static_cast<size_t>(room) + GUARD_BYTES, GUARD);
                        string_builder out = sb_over(storage.data(), room);
                        json_text t{reinterpret_cast<const unsigned char *>(text.data()),
                                    static_cast<int64_t>(text.size())};
                        render_value(&out, t, 0);
                        EXPECT_EQ(take(sb_take(&out)), output.compact);
                        std::string after(storage.begin() + room, storage.end());
                        EXPECT_EQ(after, std::string(GUARD_BYTES, GUARD))
                            << block_kernel_name(kernel) << " kernel, room " << room << ", " << shown(text);
                    }
                }
            }
        }
    }
    use_block_kernel(-1);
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
