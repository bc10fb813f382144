// SPDX-License-Identifier: MIT
// The call guard and the per-thread error state.
#include <gtest/gtest.h>

#include <thread>

#include "ffi/ffi.h"
#include "support.h"

namespace {

TEST(Guard, FreshThreadHasNoErrorAndZeroState) {
    // The checks run on a thread of their own, since tests that ran earlier in the process may
    // already have changed the state of the test's own thread.
    std::thread([] {
        EXPECT_EQ(qor_ffi_has_error(), 0);
        ASSERT_NE(qor_ffi_error_message(), nullptr);
        EXPECT_STREQ(qor_ffi_error_message(), "");
        ffi_thread_state *s = thread_state();
        EXPECT_EQ(s->in_call, 0);
        EXPECT_EQ(s->arena_first, nullptr);
        EXPECT_EQ(s->arena_current, nullptr);
        EXPECT_EQ(s->arena_total, 0u);
        EXPECT_EQ(s->arena_limit, 0u);
    }).join();
}

TEST(Guard, BeginStoresOneAndEndClears) {
    ffi_thread_state *s = thread_state();
    EXPECT_EQ(qor_ffi_begin(), 0);
    // Calls do not nest: the second begin leaves in_call at 1, not 2, so one end brings it to 0
    // and a further end keeps it there instead of going to -1.
    EXPECT_EQ(qor_ffi_begin(), 0);
    EXPECT_EQ(s->in_call, 1);
    qor_ffi_end();
    EXPECT_EQ(s->in_call, 0);
    qor_ffi_end();
    EXPECT_EQ(s->in_call, 0);
}

TEST(Guard, BeginClearsTheErrorAndEndKeepsIt) {
    ffi_thread_state *s = thread_state();
    qor_ffi_begin();
    report_out_of_memory();
    qor_ffi_end();
    EXPECT_EQ(qor_ffi_has_error(), 1);
    EXPECT_STREQ(qor_ffi_error_message(), "out of memory");
    EXPECT_EQ(s->in_call, 0);
    qor_ffi_begin();
    EXPECT_EQ(qor_ffi_has_error(), 0);
    EXPECT_STREQ(qor_ffi_error_message(), "");
    qor_ffi_end();
}

TEST(Guard, OperationsLeaveTheFlagClear) {
    qor_ffi_begin();
    // Malformed text is an answer, not an error: validation gives 0, while the lenient reading
    // takes each empty slot of [1,,] as null and ignores the extra brace.
    text_record bad("{\"a\":[1,,]}}"), key("a");
    EXPECT_EQ(qor_json_validate(bad.get()), 0);
    EXPECT_EQ(take(qor_json_get(bad.get(), key.get())), "[1,null,null]");
    EXPECT_EQ(take(qor_json_array_get(nullptr, -5)), "");
    qor_ffi_free_string(qor_ffi_cstr_to_string(nullptr));
    qor_ffi_end();
    EXPECT_EQ(qor_ffi_has_error(), 0);
    EXPECT_STREQ(qor_ffi_error_message(), "");
}

TEST(Guard, MessagePointerIsPerThreadAndStable) {
    const char *mine = qor_ffi_error_message();
    EXPECT_EQ(qor_ffi_error_message(), mine);
    const char *theirs = nullptr;
    // The join makes the write to theirs visible here. Only the address is compared, because the
    // text belonged to a thread that has ended.
    std::thread([&] { theirs = qor_ffi_error_message(); }).join();
    EXPECT_NE(theirs, mine);
}

TEST(Guard, OneThreadsErrorDoesNotReachAnother) {
    qor_ffi_begin();
    std::thread([] {
        qor_ffi_begin();
        report_out_of_memory();
        EXPECT_EQ(qor_ffi_has_error(), 1);
        qor_ffi_end();
    }).join();
    // The other thread's begin, error and end all ran inside this thread's open call, yet its flag
    // is still 1 and its error still clear.
    EXPECT_EQ(qor_ffi_has_error(), 0);
    EXPECT_EQ(thread_state()->in_call, 1);
    qor_ffi_end();
}

} // namespace
