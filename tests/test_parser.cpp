// SPDX-License-Identifier: MIT
// The lenient parser, the tape layout and qor_json_validate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reference/reference.h"
#include "support.h"

namespace {

// The frame of every operation, held for the test's inspection.
struct parsed {
    json_doc doc{};
    // The record is built before the body parses it, and ok is set only there. The destructor's
    // body runs before the members are destroyed, so doc is released while the record still
    // exists.
    explicit parsed(const std::string &bytes) : record(bytes) { ok = doc_parse(&doc, record.get()); }
    ~parsed() {
        if (ok) doc_release(&doc);
    }
    // A node is named by the index of its first slot: slot(n) is its kind, and slot(slot(i))
    // follows a child link. The index is not checked against the tape's length.
    int64_t slot(int64_t i) const { return doc.tape->slots[i]; }
    text_record record;
    bool ok;
};

int64_t validate(const std::string &bytes) {
    text_record r(bytes);
    return qor_json_validate(r.get());
}

struct parse_case {
    std::string text;
    int64_t valid;
    int64_t root_kind;
    int64_t end;
};

TEST(Parser, VerdictRootAndEndPosition) {
    // The first byte picks the kind, and for words also the length: n and t take 4 bytes and f
    // takes 5, whatever letters follow, so "nope" passes. After an array element, a byte other
    // than a comma is consumed as the closer: "[1 2]" ends at 4 with the "]" unread and fails,
    // while "[1 2" ends at 4 with nothing left and passes. A string without its closing quote
    // counts that quote anyway, so its end lies beyond the text.
    const parse_case cases[] = {
        {" ", 1, KIND_NULL, 1},
        {"\t\r\n ", 1, KIND_NULL, 4},
        {"\v", 0, KIND_NULL, 0},
        {"\f1", 0, KIND_NULL, 0},
        {"null", 1, KIND_NULL, 4},
        {"nope", 1, KIND_NULL, 4},
        {"n", 0, KIND_NULL, 4},
        {"nul", 0, KIND_NULL, 4},
        {"nullx", 0, KIND_NULL, 4},
        {"true", 1, KIND_BOOL, 4},
        {"trux", 1, KIND_BOOL, 4},
        {"t", 0, KIND_BOOL, 4},
        {"truex", 0, KIND_BOOL, 4},
        {"false", 1, KIND_BOOL, 5},
        {"fxxxx", 1, KIND_BOOL, 5},
        {"fals", 0, KIND_BOOL, 5},
        {"falsey", 0, KIND_BOOL, 5},
        {"0", 1, KIND_NUMBER, 1},
        {"-0", 1, KIND_NUMBER, 2},
        {"007", 1, KIND_NUMBER, 3},
        {" 42 ", 1, KIND_NUMBER, 3},
        {"-", 1, KIND_NUMBER, 1},
        {"-a", 0, KIND_NUMBER, 1},
        {"--1", 0, KIND_NUMBER, 1},
        {"+1", 0, KIND_NULL, 0},
        {"1.5", 0, KIND_NUMBER, 1},
        {"1e5", 0, KIND_NUMBER, 1},
        {"1 2", 0, KIND_NUMBER, 1},
        {"\"abc\"", 1, KIND_STRING, 5},
        {"\"\"", 1, KIND_STRING, 2},
        {"\"a\\\"b\"", 1, KIND_STRING, 6},
        {"\"\\q\"", 1, KIND_STRING, 4},
        {"\"abc", 0, KIND_STRING, 5},
        {"\"", 0, KIND_STRING, 2},
        {"\"\\\"", 0, KIND_STRING, 4},
        {"\"\\", 0, KIND_STRING, 4},
        {"\"a\"b", 0, KIND_STRING, 3},
        {"[]", 1, KIND_ARRAY, 2},
        {"[ ]", 1, KIND_ARRAY, 3},
        {"{}", 1, KIND_OBJECT, 2},
        {"{ }", 1, KIND_OBJECT, 3},
        {"[", 1, KIND_ARRAY, 1},
        {"[[", 1, KIND_ARRAY, 2},
        {"]", 0, KIND_NULL, 0},
        {"}", 0, KIND_NULL, 0},
        {"[1,2,3]", 1, KIND_ARRAY, 7},
        {"[1,2,3", 1, KIND_ARRAY, 6},
        {"[1,2,3]]", 0, KIND_ARRAY, 7},
        {"[1 2]", 0, KIND_ARRAY, 4},
        {"[1 2", 1, KIND_ARRAY, 4},
        {"[1}", 1, KIND_ARRAY, 3},
        {"[1;2]", 0, KIND_ARRAY, 3},
        {"[1.5]", 0, KIND_ARRAY, 3},
        {"[1,]", 1, KIND_ARRAY, 4},
        {"[1,", 1, KIND_ARRAY, 3},
        {"[1, ", 1, KIND_ARRAY, 4},
        {"[,]", 1, KIND_ARRAY, 3},
        {"[}", 1, KIND_ARRAY, 2},
        {"{\"a\":1}", 1, KIND_OBJECT, 7},
        {"{\"a\":1", 1, KIND_OBJECT, 6},
        {"{\"a\" 1}", 1, KIND_OBJECT, 7},
        {"{\"a\"=1}", 1, KIND_OBJECT, 7},
        {"{\"a\":}", 1, KIND_OBJECT, 6},
        {"{\"a\":", 1, KIND_OBJECT, 5},
        {"{\"a\":1,}", 0, KIND_OBJECT, 10},
        {"{a:1}", 0, KIND_OBJECT, 7},
        {"{\"a\":1 \"b\":2}", 0, KIND_OBJECT, 8},
        {"{", 0, KIND_OBJECT, 4},
        {"{\"a\"", 0, KIND_OBJECT, 5},
        {"{]", 0, KIND_OBJECT, 4},
        {"{,}", 0, KIND_OBJECT, 5},
        {"\xEF\xBB\xBF" "1", 0, KIND_NULL, 0},
        {std::string("[\0]", 3), 0, KIND_ARRAY, 2},
        {std::string("\0", 1), 0, KIND_NULL, 0},
    };
    for (const auto &c : cases) {
        parsed p(c.text);
        // ok tells that the tape was built, not that the text is valid: "]" parses to a null root
        // and gets its 0 from validate.
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(validate(c.text), c.valid) << "text: " << c.text;
        EXPECT_EQ(p.doc.root, 0) << c.text;
        EXPECT_EQ(p.slot(0), c.root_kind) << "text: " << c.text;
        EXPECT_EQ(p.doc.end, c.end) << "text: " << c.text;
    }
}

TEST(Parser, EmptyAndNullTextsAreInvalid) {
    EXPECT_EQ(validate(""), 0);
    EXPECT_EQ(qor_json_validate(nullptr), 0);
    // From here the record exists but its fields rule it out: null data beside a length of 5, then
    // a length of -1.
    rt_string no_data{nullptr, 5, 5};
    EXPECT_EQ(qor_json_validate(&no_data), 0);
    rt_string negative{const_cast<char *>("x"), -1, 0};
    EXPECT_EQ(qor_json_validate(&negative), 0);
}

// Digits accumulate modulo 2^64 and the slot holds the result as signed: 2^64 - 1 reads as -1, and
// 2^63 as INT64_MIN with or without a minus sign. A lone "-" stays 0, and "-42x" stops at the x.
TEST(Parser, NumbersWrapModulo2To64) {
    const struct {
        const char *text;
        int64_t value;
    } cases[] = {
        {"18446744073709551616", 0},
        {"18446744073709551615", -1},
        {"9223372036854775808", INT64_MIN},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"-", 0},
        {"007", 7},
        {"-42x", -42},
    };
    for (const auto &c : cases) {
        parsed p(c.text);
        EXPECT_EQ(p.slot(0), KIND_NUMBER) << c.text;
        EXPECT_EQ(p.slot(1), c.value) << c.text;
    }
}

// A range leaves out the quotes, keeps backslashes undecoded and excludes its end. A backslash
// steps over two bytes even where the text stops, so a quote and a backslash, two bytes in all,
// give an end of 3.
TEST(Parser, StringBodiesAreRawRanges) {
    const struct {
        std::string text;
        int64_t start, end;
    } cases[] = {
        {"\"abc\"", 1, 4}, {"\"\"", 1, 1}, {"\"a\\\"b\"", 1, 5}, {"\"abc", 1, 4},
        {"\"", 1, 1},      {"\"\\\"", 1, 3}, {"\"\\", 1, 3},
    };
    for (const auto &c : cases) {
        parsed p(c.text);
        EXPECT_EQ(p.slot(0), KIND_STRING);
        EXPECT_EQ(p.slot(1), c.start) << c.text;
        EXPECT_EQ(p.slot(2), c.end) << c.text;
        EXPECT_EQ(p.doc.tape->len, 3);
    }
}

// An array takes 2 slots plus 64 child links, an object 2 plus 32 triples, even when empty. Nested
// blocks add up: "[{}]" is 66 + 98 = 164 slots, too many for a capacity of 128.
TEST(Parser, ContainersReserveTheirWholeBlock) {
    const struct {
        const char *text;
        int64_t len, cap;
    } cases[] = {{"[]", 66, 128}, {"[ ]", 66, 128}, {"{}", 98, 128}, {"[[]]", 132, 256}, {"[{}]", 164, 256}};
    for (const auto &c : cases) {
        parsed p(c.text);
        EXPECT_EQ(p.doc.tape->len, c.len) << c.text;
        EXPECT_EQ(p.doc.tape->cap, c.cap) << c.text;
    }
}

// The root fills slots 0 to 65, the number 66 and 67, the inner array 68 to 133, its number 134
// and 135, and the string starts at 136. Child slots past the count are zero.
TEST(Parser, ArrayElementsFollowInPreOrder) {
    parsed p("[1,[2],\"s\"]");
    EXPECT_EQ(p.slot(1), 3);
    EXPECT_EQ(p.slot(2), 66);
    EXPECT_EQ(p.slot(3), 68);
    EXPECT_EQ(p.slot(4), 68 + 66 + 2);
    EXPECT_EQ(p.slot(68 + 2), 68 + 66);
    for (int64_t i = 5; i < 66; i++) EXPECT_EQ(p.slot(i), 0);
}

TEST(Parser, MissingValuesBecomeNullNodes) {
    parsed p("[1,]");
    EXPECT_EQ(p.slot(1), 2);
    EXPECT_EQ(p.slot(p.slot(3)), KIND_NULL);
    // A comma calls for a further element, so this counts two, one null on each side.
    parsed q("[,]");
    EXPECT_EQ(q.slot(1), 2);
}

// The bytes where quotes and colon belong are stepped over whatever they are. In {a:1} the a
// stands for the opening quote, so the key runs from 2 to the text's end at 5 and the value is
// null; in {"a" 1} the 1 is taken for the colon, leaving no value.
TEST(Parser, MemberTriplesHoldKeyRangesAndValueNodes) {
    const struct {
        const char *text;
        int64_t count, key_start, key_end, value_kind;
    } cases[] = {
        {"{\"a\":1}", 1, 2, 3, KIND_NUMBER},
        {"{\"a\" 1}", 1, 2, 3, KIND_NULL},
        {"{\"a\"=1}", 1, 2, 3, KIND_NUMBER},
        {"{\"a\":}", 1, 2, 3, KIND_NULL},
        {"{a:1}", 1, 2, 5, KIND_NULL},
        {"{", 1, 2, 2, KIND_NULL},
    };
    for (const auto &c : cases) {
        parsed p(c.text);
        EXPECT_EQ(p.slot(1), c.count) << c.text;
        EXPECT_EQ(p.slot(2), c.key_start) << c.text;
        EXPECT_EQ(p.slot(3), c.key_end) << c.text;
        EXPECT_EQ(p.slot(p.slot(4)), c.value_kind) << c.text;
    }
    // The comma opens a second member, whose opening quote is the "}" at 7. Its key is therefore
    // the empty range at 8, where the text ends.
    parsed trailing("{\"a\":1,}");
    EXPECT_EQ(trailing.slot(1), 2);
    EXPECT_EQ(trailing.slot(4), 98);
    EXPECT_EQ(trailing.slot(5), 8);
    EXPECT_EQ(trailing.slot(6), 8);
    EXPECT_EQ(trailing.slot(trailing.slot(7)), KIND_NULL);
}

// ---- Beyond the fixed blocks ----

std::string array_of(int n) {
    std::string s = "[";
    for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(i);
    return s + "]";
}

std::string object_of(int n) {
    std::string s = "{";
    for (int i = 0; i < n; i++) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return s + "}";
}

TEST(Parser, LargeContainersKeepEveryItemInOrder) {
    // The sizes lie around multiples of the 64 links a block holds. The cursor carries state and
    // is advanced once per item; item_slot works from the index alone, and the two must name the
    // same slot.
    for (int n : {63, 64, 65, 127, 128, 129, 1000}) {
        parsed p(array_of(n));
        ASSERT_EQ(p.slot(1), n);
        item_cursor cursor = items_begin(p.doc.tape, 0);
        for (int i = 0; i < n; i++) {
            int64_t by_cursor = items_next(p.doc.tape, &cursor);
            ASSERT_EQ(by_cursor, item_slot(p.doc.tape, 0, i)) << n << " " << i;
            int64_t child = p.slot(by_cursor);
            ASSERT_EQ(p.slot(child), KIND_NUMBER);
            ASSERT_EQ(p.slot(child + 1), i) << n;
        }
        EXPECT_LE(p.doc.tape->len, p.doc.tape->cap);
    }
    for (int n : {31, 32, 33, 64, 65, 500}) {
        std::string text = object_of(n);
        parsed p(text);
        ASSERT_EQ(p.slot(1), n);
        item_cursor cursor = items_begin(p.doc.tape, 0);
        for (int i = 0; i < n; i++) {
            int64_t slot = items_next(p.doc.tape, &cursor);
            ASSERT_EQ(slot, item_slot(p.doc.tape, 0, i));
            std::string key = text.substr(p.slot(slot), p.slot(slot + 1) - p.slot(slot));
            ASSERT_EQ(key, "k" + std::to_string(i));
            ASSERT_EQ(p.slot(p.slot(slot + 2) + 1), i);
        }
    }
}

TEST(Parser, WithinTheBlocksTheLayoutIsExact) {
    parsed a(array_of(64));
    // A number node is 2 slots and the nodes follow the block directly: child 63 is at 66 + 126 =
    // 192.
    for (int i = 0; i < 64; i++) EXPECT_EQ(a.slot(2 + i), 66 + 2 * i);
    parsed o(object_of(32));
    EXPECT_EQ(o.slot(2 + 3 * 31 + 2), 98 + 2 * 31);
}

TEST(Parser, DeepNestingNeedsNoCallStack) {
    // Arrays left open at the end of the text are valid, so only the depth is on trial here;
    // recursion per level would need a million frames.
    EXPECT_EQ(validate(std::string(1000000, '[')), 1);
    std::string members;
    for (int i = 0; i < 300000; i++) members += "{\"\":";
    EXPECT_EQ(validate(members), 1);
    std::string balanced = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(validate(balanced), 1);
}

TEST(Parser, TextsBeyondAMillionBytesKeepPositionsExact) {
    std::string text = "[\"" + std::string(1500000, 'x') + "\",7]";
    parsed p(text);
    EXPECT_EQ(p.doc.end, static_cast<int64_t>(text.size()));
    EXPECT_EQ(p.slot(1), 2);
    int64_t s = p.slot(2);
    EXPECT_EQ(p.slot(s + 2), 1500002);
    EXPECT_EQ(p.slot(p.slot(3) + 1), 7);
    EXPECT_EQ(validate(text), 1);
}

TEST(Parser, RefusedHeapIsReportedAsInvalid) {
    // Deep enough that the open containers outgrow their inline room: read
    // by the block walk, and by the lenient walk from the '=' taken as ':'.
    for (const std::string &text : {std::string(5000, '['), "{\"a\"=" + std::string(5000, '[')}) {
        text_record deep(text);
        for (int nth = 1; nth <= 2; nth++) {
            qor_ffi_begin();
            heap_fail_from(nth);
            EXPECT_EQ(qor_json_validate(deep.get()), 0) << text.substr(0, 8);
            // The flag tells a refused heap from an invalid text, as both give 0. It is read
            // before qor_ffi_end closes what qor_ffi_begin opened.
            heap_fail_from(0);
            EXPECT_EQ(qor_ffi_has_error(), 1) << nth << " " << text.substr(0, 8);
            qor_ffi_end();
        }
        // The same record passes once the heap works, so the 0 above came from the refusal.
        EXPECT_EQ(qor_json_validate(deep.get()), 1) << text.substr(0, 8);
    }
}

} // namespace
