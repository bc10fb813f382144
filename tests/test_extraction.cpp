// SPDX-License-Identifier: MIT
// One member or element of the top-level value, as a new record.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

namespace {

// Looks up one member or array element per call and compares the record that comes back with an
// expected text. The tables pair a JSON text and a key or index with that result, where an empty
// string stands for a miss. Broken texts are in the tables too, since the lookups answer from what
// they can read instead of refusing the text. The later tests cover large containers and refused
// allocations, where the answer must be null with the error flag set and not a miss.
struct member_case {
    std::string text, key, expected;
};

TEST(Get, MemberValueAsCompactJson) {
    const member_case cases[] = {
        {"{\"a\":1}", "a", "1"},
        {"{\"a\":1}", "A", ""},
        {"{\"a\": [1, 2]}", "a", "[1,2]"},
        {"{\"a\":\"x\"}", "a", "\"x\""},
        {"{\"a\":\"x\\ny\"}", "a", "\"x\\ny\""},
        {"{\"a\":\"x\ty\"}", "a", "\"x\\ty\""},
        {"{\"a\":0}", "a", "0"},
        {"{\"a\":{}}", "a", "{}"},
        {"{\"b\":true,\"a\":null}", "a", "null"},
        {"{\"a\":1,\"a\":2}", "a", "1"},
        {"{\"\":5}", "", "5"},
        {"{\"a\":{\"b\":1}}", "b", ""},
        {"[{\"a\":1}]", "a", ""},
        {"", "a", ""},
        {"{}", "", ""},
        {"{\"a\"}", "a", "null"},
        {"{\"a\":1", "a", "1"},
        {"{\"a\":1} x", "a", "1"},
        {"{\"a\":1,}", "", "null"},
        {"{\"a\\nb\":\"x\"}", "a\\nb", "\"x\""},
        {"{\"a\\nb\":\"x\"}", "a\nb", ""},
        {"{\"a\":{\"k\\tq\":[{}, \"\\u00e9\"]}}", "a", "{\"k\\tq\":[{},\"u00e9\"]}"},
    };
    for (const auto &c : cases) {
        text_record text(c.text), key(c.key);
        EXPECT_EQ(take(qor_json_get(text.get(), key.get())), c.expected) << c.text << " / " << c.key;
    }
    // A null key or a null text must read as a miss.
    text_record text("{\"a\":1}");
    EXPECT_EQ(take(qor_json_get(text.get(), nullptr)), "");
    text_record key("a");
    EXPECT_EQ(take(qor_json_get(nullptr, key.get())), "");
}

// Values that are not strings give the same empty result as an empty string. The first duplicate
// decides even when it is a number, so a later "x" is not reached. An unclosed string runs to the
// end of the text, a backslash that ends the text is kept, and zero bytes are dropped: x, NUL, y
// gives xy. Those texts are built with explicit lengths because a plain literal would stop at the
// NUL.
TEST(GetString, DecodedContentOfStringMembers) {
    const member_case cases[] = {
        {"{\"a\":\"x\"}", "a", "x"},
        {"{\"a\":\"\"}", "a", ""},
        {"{\"a\":1}", "a", ""},
        {"{\"a\":true}", "a", ""},
        {"{\"a\":[\"x\"]}", "a", ""},
        {"{\"a\":1,\"a\":\"x\"}", "a", ""},
        {"{\"a\":\"xyz", "a", "xyz"},
        {"{\"a\":\"x\\ny\"}", "a", "x\ny"},
        {"{\"a\":\"x\ty\"}", "a", "x\ty"},
        {"{\"a\":\"q\\\"r\"}", "a", "q\"r"},
        {"{\"a\":\"\\\\\"}", "a", "\\"},
        {"{\"a\":\"\\/\"}", "a", "/"},
        {"{\"a\":\"\\u0041\"}", "a", "u0041"},
        {"{\"a\":\"ab\\", "a", "ab\\"},
        {"{\"a\\\"b\":\"c\"}", "a\\\"b", "c"},
        {std::string("{\"a\":\"\0\"}", 8), "a", ""},
        {std::string("{\"a\":\"x\0y\"}", 10), "a", "xy"},
        {"{\"a\":\"\\r\\t\"}", "b", ""},
    };
    for (const auto &c : cases) {
        text_record text(c.text), key(c.key);
        EXPECT_EQ(take(qor_json_get_string(text.get(), key.get())), c.expected) << c.text << " / " << c.key;
    }
}

// An index below zero or past the end is a miss, but a place left open by a comma or an unclosed
// bracket counts as a null element: [1,] has one at 1 and [ has one at 0, while [] has none.
TEST(ArrayGet, ElementAtSigned32BitIndex) {
    const struct {
        std::string text;
        int32_t index;
        std::string expected;
    } cases[] = {
        {"[10,20,30]", 1, "20"},
        {"[10,20,30]", 3, ""},
        {"[10,20,30]", -1, ""},
        {"[]", 0, ""},
        {"{\"a\":1}", 0, ""},
        {"  [ 5 ] ", 0, "5"},
        {"[1,2", 1, "2"},
        {"[1,]", 1, "null"},
        {"[", 0, "null"},
        {"[true,\"s\"]", 1, "\"s\""},
        {"[\"x\\ty\"]", 0, "\"x\\ty\""},
        {"[[1,2],{\"a\":\"b\"}]", 1, "{\"a\":\"b\"}"},
        {"[10]", INT32_MAX, ""},
        {"[1]", INT32_MIN, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        text_record text(c.text);
        EXPECT_EQ(take(qor_json_array_get(text.get(), c.index)), c.expected) << c.text << " / " << c.index;
    }
}

TEST(ArrayGet, ReachesEveryElementOfLargeArrays) {
    std::string array = "[";
    // Each element holds its own index, so a result off by one shows at once.
    for (int i = 0; i < 1000; i++) array += (i ? ",[" : "[") + std::to_string(i) + "]";
    text_record text(array + "]");
    for (int i : {0, 62, 63, 64, 65, 126, 127, 128, 500, 999}) {
        EXPECT_EQ(take(qor_json_array_get(text.get(), i)), "[" + std::to_string(i) + "]") << i;
    }
    EXPECT_EQ(take(qor_json_array_get(text.get(), 1000)), "");
}

TEST(Get, ReachesMembersBeyondTheObjectBlock) {
    std::string object = "{";
    for (int i = 0; i < 100; i++) object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    text_record text(object + "}");
    // Finding k30 means passing k3, which is a prefix of it, so keys must match in full.
    for (int i : {0, 30, 31, 32, 39, 99}) {
        text_record key("k" + std::to_string(i));
        EXPECT_EQ(take(qor_json_get(text.get(), key.get())), "\"v" + std::to_string(i) + "\"");
        EXPECT_EQ(take(qor_json_get_string(text.get(), key.get())), "v" + std::to_string(i));
    }
}

TEST(Extraction, MissesAreFreshRecords) {
    text_record text("[]");
    rt_string *a = qor_json_array_get(text.get(), 0);
    rt_string *b = qor_json_array_get(text.get(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both records are still held here; a released buffer's address could be handed out again.
    EXPECT_NE(a->data, b->data);
    EXPECT_EQ(take(a), "");
    EXPECT_EQ(take(b), "");
}

TEST(Extraction, RefusedHeapGivesNullAndTheFlag) {
    text_record text("{\"a\":[1,2,3]}"), key("a");
    // The record and its buffer are the least a hit needs.
    for (int nth = 1; nth <= 2; nth++) {
        qor_ffi_begin();
        // The refusal is set again before each call, so that each one meets it at its own nth
        // allocation.
        heap_fail_from(nth);
        rt_string *got = qor_json_get(text.get(), key.get());
        heap_fail_from(nth);
        rt_string *element = qor_json_array_get(text.get(), 0);
        heap_fail_from(nth);
        // The member is an array, so this would be an ordinary miss, which needs memory for its
        // empty record as well.
        rt_string *miss = qor_json_get_string(text.get(), key.get());
        heap_fail_from(0);
        EXPECT_EQ(got, nullptr) << nth;
        EXPECT_EQ(element, nullptr) << nth;
        EXPECT_EQ(miss, nullptr) << nth;
        // Read once after three calls, the flag shows that at least one of them set it.
        EXPECT_EQ(qor_ffi_has_error(), 1);
        qor_ffi_end();
    }
    EXPECT_EQ(take(qor_json_get(text.get(), key.get())), "[1,2,3]");
}

// The heap refuses the room the open containers need on the way to the
// value, and then gives small blocks again: the answer is still null, not
// a miss.
TEST(Extraction, HeapRefusedOnTheWayToTheValueGivesNull) {
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    // The wanted member and element come after the deep value, so each lookup has to walk through
    // all 1100 levels first.
    text_record object("{\"a\":" + deep + ",\"k\":1}"), array("[" + deep + ",1]"), key("k");
    for (int call = 0; call < 3; call++) {
        qor_ffi_begin();
        heap_fail_only(1);
        rt_string *got = call == 0   ? qor_json_get(object.get(), key.get())
                         : call == 1 ? qor_json_get_string(object.get(), key.get())
                                     : qor_json_array_get(array.get(), 1);
        heap_fail_from(0);
        EXPECT_EQ(got, nullptr) << call;
        EXPECT_EQ(qor_ffi_has_error(), 1) << call;
        qor_ffi_end();
    }
    EXPECT_EQ(take(qor_json_get(object.get(), key.get())), "1");
    EXPECT_EQ(take(qor_json_array_get(array.get(), 1)), "1");
}

} // namespace
