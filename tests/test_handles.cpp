// SPDX-License-Identifier: MIT
// String handles: how a host makes, reads and releases records.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

namespace {

TEST(Handles, CstrToStringCopiesBytesUpToTheFirstNul) {
    // The third text mixes a two-byte UTF-8 character with 0x80 and 0xFF, which are not valid
    // UTF-8; its expected length is 8, counted in bytes.
    const char *texts[] = {"", "abc", "caf\xC3\xA9 \x80\xFF", "{\"a\":1}"};
    for (const char *t : texts) {
        rt_string *r = qor_ffi_cstr_to_string(t);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->data, t);
        EXPECT_EQ(qor_ffi_string_len(r), static_cast<int64_t>(strlen(t)));
        // The capacity leaves out the terminating NUL, which is nevertheless there for the string
        // comparison below.
        EXPECT_EQ(r->cap, r->len);
        EXPECT_STREQ(qor_ffi_string_data(r), t);
        qor_ffi_free_string(r);
    }
}

TEST(Handles, NullTextGivesAFreshEmptyRecord) {
    rt_string *a = qor_ffi_cstr_to_string(nullptr);
    rt_string *b = qor_ffi_cstr_to_string(nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->len, 0);
    EXPECT_EQ(a->cap, 0);
    EXPECT_EQ(a->data[0], '\0');
    EXPECT_NE(a->data, b->data);
    EXPECT_NE(a->data, qor_ffi_string_data(nullptr));
    qor_ffi_free_string(a);
    qor_ffi_free_string(b);
}

TEST(Handles, ReadersAcceptNullAndHostRecords) {
    EXPECT_STREQ(qor_ffi_string_data(nullptr), "");
    EXPECT_EQ(qor_ffi_string_len(nullptr), 0);
    // The readers work independently: null data reads as "" while the length still reports the
    // stored 7, so a length alone does not prove that bytes exist.
    rt_string no_data{nullptr, 7, 7};
    EXPECT_STREQ(qor_ffi_string_data(&no_data), "");
    EXPECT_EQ(qor_ffi_string_len(&no_data), 7);
    char bytes[] = "xyz";
    // The reader returns the host's own pointer, not a copy cut to length 2, so the z still
    // follows.
    rt_string host{bytes, 2, 3};
    EXPECT_EQ(qor_ffi_string_data(&host), bytes);
    EXPECT_EQ(qor_ffi_string_len(&host), 2);
    qor_ffi_free_string(nullptr);
}

TEST(Handles, ResultsShareNoBytesWithInputs) {
    rt_string *text = qor_ffi_cstr_to_string("{\"a\":\"x\"}");
    rt_string *key = qor_ffi_cstr_to_string("a");
    rt_string *value = qor_json_get(text, key);
    // Both inputs are released before the result is read, so a result that pointed into them would
    // be a use after free.
    qor_ffi_free_string(text);
    qor_ffi_free_string(key);
    EXPECT_EQ(take(value), "\"x\"");
}

TEST(Handles, RefusedHeapGivesNullAndReportsIt) {
    // Failing the first and then the second allocation covers both a record never begun and one
    // abandoned halfway.
    for (int nth = 1; nth <= 2; nth++) {
        qor_ffi_begin();
        heap_fail_from(nth);
        rt_string *r = qor_ffi_cstr_to_string("abc");
        heap_fail_from(0);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(qor_ffi_has_error(), 1);
        EXPECT_STREQ(qor_ffi_error_message(), "out of memory");
        qor_ffi_end();
    }
    qor_ffi_begin();
    EXPECT_EQ(take(qor_ffi_cstr_to_string("abc")), "abc");
    EXPECT_EQ(qor_ffi_has_error(), 0);
    qor_ffi_end();
}

} // namespace
