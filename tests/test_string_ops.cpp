// SPDX-License-Identifier: MIT
// String operations and the builder of the runtime.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

namespace {

// The end is clamped and a bad start is not: 0..99 on the five bytes of hello gives all of it,
// while a start of -1 gives the empty text and not "he". A start at or past the length, or past
// the end, is empty too.
TEST(StringSlice, ClampsAndRejects) {
    text_record hello("hello");
    struct {
        int64_t start, end;
        const char *expected;
    } cases[] = {
        {1, 3, "el"}, {0, 99, "hello"}, {5, 5, ""}, {6, 9, ""}, {3, 2, ""}, {-1, 2, ""}, {0, 5, "hello"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(take(string_slice(hello.get(), c.start, c.end)), c.expected) << c.start << ".." << c.end;
    }
    EXPECT_EQ(take(string_slice(nullptr, 0, 1)), "");
    // A record that claims four bytes but has no data: a slice that trusted the length alone would
    // read through null.
    rt_string no_data{nullptr, 4, 4};
    EXPECT_EQ(take(string_slice(&no_data, 0, 2)), "");
}

TEST(StringSlice, KeepsNulBytes) {
    // The length 4 is passed because a std::string made from the bare literal would stop at the
    // first NUL and hold only "a".
    text_record s(std::string("a\0b\0", 4));
    EXPECT_EQ(take(string_slice(s.get(), 0, 4)), std::string("a\0b\0", 4));
}

TEST(StringConcat, JoinsBytesAndRejectsMissingData) {
    text_record ab("ab"), c("c"), empty(""), nul(std::string("a\0b", 3));
    // If either operand is null or has no data the result is empty; the operand that is present is
    // not handed back in its place.
    rt_string no_data{nullptr, 2, 2};
    EXPECT_EQ(take(string_concat(ab.get(), c.get())), "abc");
    EXPECT_EQ(take(string_concat(ab.get(), empty.get())), "ab");
    EXPECT_EQ(take(string_concat(nul.get(), c.get())), std::string("a\0bc", 4));
    EXPECT_EQ(take(string_concat(nullptr, c.get())), "");
    EXPECT_EQ(take(string_concat(ab.get(), nullptr)), "");
    EXPECT_EQ(take(string_concat(&no_data, c.get())), "");
    EXPECT_EQ(take(string_concat(ab.get(), &no_data)), "");
}

TEST(StringConcat, ResultOwnsItsBuffer) {
    text_record a("x"), b("y");
    rt_string *joined = string_concat(a.get(), b.get());
    ASSERT_NE(joined, nullptr);
    // The pointers are compared while the record is still held here, before it goes to take. A
    // result that borrowed an operand's bytes would fail even though its text is right.
    EXPECT_NE(joined->data, a.get()->data);
    EXPECT_NE(joined->data, b.get()->data);
    EXPECT_EQ(take(joined), "xy");
}

TEST(StringRepeat, CopiesAndEndsAtFirstNul) {
    text_record ab("ab"), nul(std::string("a\0b", 3));
    EXPECT_EQ(take(string_repeat(ab.get(), 3)), "ababab");
    EXPECT_EQ(take(string_repeat(ab.get(), 1)), "ab");
    EXPECT_EQ(take(string_repeat(ab.get(), 0)), "");
    EXPECT_EQ(take(string_repeat(ab.get(), -1)), "");
    EXPECT_EQ(take(string_repeat(nullptr, 3)), "");
    // Two copies of a, NUL, b would be six bytes, but the result ends at the first NUL, so len and
    // cap are both 1. string_concat differs: it keeps such bytes.
    rt_string *cut = string_repeat(nul.get(), 2);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->len, 1);
    EXPECT_EQ(cut->cap, 1);
    EXPECT_EQ(take(cut), "a");
}

TEST(StringRepeat, RejectsSizesThatWouldOverflow) {
    text_record ab("ab");
    // INT64_MAX / 2 + 1 is 2^62, and two bytes times that is 2^63, one more than an int64_t holds.
    // The size has to be refused before anything is allocated or copied.
    EXPECT_EQ(take(string_repeat(ab.get(), INT64_MAX / 2 + 1)), "");
    // 7 x (2^63 - 1) / 7 bytes fit in 64 bits, but not with the closing NUL.
    text_record seven("1234567");
    EXPECT_EQ(take(string_repeat(seven.get(), INT64_MAX / 7)), "");
    rt_string no_data{nullptr, 3, 3};
    EXPECT_EQ(take(string_repeat(&no_data, 2)), "");
}

TEST(StringFromChar, TakesTheLowByte) {
    EXPECT_EQ(take(string_from_char(65)), "A");
    EXPECT_EQ(take(string_from_char(65 + 256)), "A");
    EXPECT_EQ(take(string_from_char(0xE9)), "\xE9");
    // Code 0 gives a record of length 0, not a one-byte text holding a NUL.
    rt_string *nul = string_from_char(0);
    ASSERT_NE(nul, nullptr);
    EXPECT_EQ(nul->len, 0);
    EXPECT_EQ(nul->cap, 0);
    EXPECT_EQ(take(nul), "");
}

TEST(StringEq, ComparesLengthAndBytesOnly) {
    text_record ab1("ab"), ab2("ab"), abc("abc"), nul1(std::string("a\0c", 3)), nul2(std::string("a\0d", 3)),
        a("a"), b("b");
    // A shallow copy that shares ab2's bytes and differs in cap alone, so it shows that cap plays
    // no part. ab2 has to outlive it.
    rt_string wide_cap = *ab2.get();
    wide_cap.cap = 99;
    EXPECT_EQ(string_eq(ab1.get(), ab1.get()), 1);
    EXPECT_EQ(string_eq(nullptr, nullptr), 1);
    EXPECT_EQ(string_eq(nullptr, ab1.get()), 0);
    EXPECT_EQ(string_eq(ab1.get(), nullptr), 0);
    EXPECT_EQ(string_eq(ab1.get(), &wide_cap), 1);
    EXPECT_EQ(string_eq(ab1.get(), abc.get()), 0);
    // These differ only behind the NUL, where a comparison that stops there would call them equal.
    EXPECT_EQ(string_eq(nul1.get(), nul2.get()), 0);
    EXPECT_EQ(string_eq(a.get(), b.get()), 0);
    rt_string no_data{nullptr, 2, 2};
    EXPECT_EQ(string_eq(&no_data, ab1.get()), 0);
}

// ---- Builder ----

struct builder_fixture : ::testing::Test {
    // Each test gets its own builder, and TearDown frees it even when an ASSERT ends the test
    // early.
    string_builder *b = sb_new();
    void TearDown() override { sb_free(b); }
};

using Builder = builder_fixture;

TEST_F(Builder, StartsEmptyAt1024) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->len, 0);
    EXPECT_EQ(b->cap, 1024);
    EXPECT_EQ(b->buf[0], '\0');
}

TEST_F(Builder, GrowsByDoublingPastTheNeed) {
    // The closing NUL counts towards the need: 1023 bytes fill 1024 exactly, 1024 bytes need 1025
    // and so 2048, and 3000 bytes double twice to 4096.
    struct {
        int64_t n, cap;
    } cases[] = {{1023, 1024}, {1024, 2048}, {3000, 4096}, {4095, 4096}, {4096, 8192}};
    for (auto &c : cases) {
        string_builder *viaRecord = sb_new();
        string_builder *viaText = sb_new();
        std::string bytes(static_cast<size_t>(c.n), 'x');
        text_record r(bytes);
        EXPECT_EQ(sb_append(viaRecord, r.get()), c.n);
        EXPECT_EQ(sb_append_cstr(viaText, bytes.c_str()), c.n);
        EXPECT_EQ(viaRecord->cap, c.cap) << c.n;
        EXPECT_EQ(viaText->cap, c.cap) << c.n;
        EXPECT_EQ(viaRecord->buf[c.n], '\0');
        sb_free(viaRecord);
        sb_free(viaText);
    }
}

// sb_append goes straight to the final size; sb_append_cstr doubles step by
// step. A heap that refuses the second request tells them apart.
TEST_F(Builder, RecordAppendReallocatesOnceTextAppendPerDoubling) {
    std::string bytes(3000, 'x');
    text_record r(bytes);
    // The builder already exists, so the growth is the first request counted here: one step from
    // 1024 to 4096 succeeds, and a second step would be refused.
    heap_fail_from(2);
    EXPECT_EQ(sb_append(b, r.get()), 3000);
    EXPECT_EQ(b->cap, 4096);
    string_builder *text_builder = nullptr;
    heap_fail_from(0);
    text_builder = sb_new();
    // Set only after sb_new, whose own requests would otherwise be counted. Growing to 2048 then
    // passes and growing to 4096 is refused.
    heap_fail_from(2);
    EXPECT_EQ(sb_append_cstr(text_builder, bytes.c_str()), 0);
    heap_fail_from(0);
    EXPECT_EQ(text_builder->buf, nullptr);
    sb_free(text_builder);
}

TEST_F(Builder, AppendsRejectNullsAndKeepEmptyAppendsNeutral) {
    text_record ab("ab"), empty("");
    rt_string no_data{nullptr, 2, 2};
    EXPECT_EQ(sb_append(b, ab.get()), 2);
    // The result is the total length after the append, not the number of bytes added, so an empty
    // append answers 2. A rejected one answers 0 and leaves "ab" in place.
    EXPECT_EQ(sb_append(b, empty.get()), 2);
    EXPECT_EQ(sb_append_cstr(b, ""), 2);
    EXPECT_EQ(sb_append(b, nullptr), 0);
    EXPECT_EQ(sb_append(b, &no_data), 0);
    EXPECT_EQ(sb_append_cstr(b, nullptr), 0);
    EXPECT_EQ(sb_append(nullptr, ab.get()), 0);
    EXPECT_EQ(sb_append_cstr(nullptr, "x"), 0);
    EXPECT_EQ(b->len, 2);
    EXPECT_STREQ(b->buf, "ab");
}

TEST_F(Builder, AppendKeepsNulBytesOfRecords) {
    text_record nul(std::string("a\0b", 3));
    EXPECT_EQ(sb_append(b, nul.get()), 3);
    EXPECT_EQ(take(sb_finish(b)), std::string("a\0b", 3));
}

TEST_F(Builder, FinishCopiesAndLeavesTheBuilderUsable) {
    sb_append_cstr(b, "[1");
    rt_string *first = sb_finish(b);
    rt_string *second = sb_finish(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->data, second->data);
    EXPECT_NE(first->data, b->buf);
    EXPECT_EQ(take(first), "[1");
    EXPECT_EQ(take(second), "[1");
    sb_append_cstr(b, "]");
    EXPECT_EQ(take(sb_finish(b)), "[1]");
    EXPECT_EQ(take(sb_finish(nullptr)), "");
}

TEST_F(Builder, RefusedGrowthLeavesADeadBuilder) {
    std::string big(2000, 'x');
    heap_fail_from(1);
    EXPECT_EQ(sb_append_cstr(b, big.c_str()), 0);
    heap_fail_from(0);
    EXPECT_EQ(b->buf, nullptr);
    // One byte would have fitted the first 1024, but the failed growth lost the buffer. sb_finish
    // now gives null, whereas for a null builder it gives an empty record.
    EXPECT_EQ(sb_append_cstr(b, "x"), 0);
    EXPECT_EQ(sb_finish(b), nullptr);
}

TEST(RuntimeAllocation, RefusedAllocationGivesNullRecords) {
    text_record ab("ab");
    // The result takes more than one request, so each of the first two is refused in turn; either
    // refusal must give null and not a half-made record.
    for (int nth = 1; nth <= 2; nth++) {
        heap_fail_from(nth);
        rt_string *r = string_repeat(ab.get(), 2);
        heap_fail_from(0);
        EXPECT_EQ(r, nullptr) << nth;
    }
    EXPECT_EQ(take(string_repeat(ab.get(), 2)), "abab");
}

} // namespace
