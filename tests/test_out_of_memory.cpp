// SPDX-License-Identifier: MIT
// Allocation failure, injected at every allocation point: for each operation
// and input, the N-th allocation is made to fail for N = 1, 2, ... until the
// call no longer reaches it. Each failing call must give the out-of-memory
// answer with the error flag and message set, hold nothing afterwards (the
// sanitizer build's leak check), and leave the next call to succeed.
#include <gtest/gtest.h>

#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "qor_json.h"
#include "runtime/runtime.h"

namespace {

// What one call gave: a record's bytes (or its absence) or an integer.
struct outcome {
    bool null_record;
    std::string bytes;
    int64_t value;

    bool operator==(const outcome &) const = default;
};

void PrintTo(const outcome &o, std::ostream *os) {
    if (o.null_record) *os << "null record";
    else *os << "record of " << o.bytes.size() << " bytes, value " << o.value;
}

outcome from_record(rt_string *record) {
    if (record == nullptr) return {true, "", 0};
    outcome got{false, std::string(record->data, static_cast<size_t>(record->len)), 0};
    qor_ffi_free_string(record);
    return got;
}

outcome from_value(int64_t value) { return {false, "", value}; }

struct operation {
    const char *name;
    outcome (*call)(const rt_string *text, const rt_string *key);
    outcome out_of_memory; // the answer when an allocation fails
};

const outcome null_record{true, "", 0};

const operation operations[] = {
    {"validate", [](const rt_string *t, const rt_string *) { return from_value(qor_json_validate(t)); },
     from_value(0)},
    {"stringify", [](const rt_string *t, const rt_string *) { return from_record(qor_json_stringify(t)); },
     null_record},
    {"type", [](const rt_string *t, const rt_string *) { return from_record(qor_json_type(t)); }, null_record},
    {"count", [](const rt_string *t, const rt_string *) { return from_value(qor_json_count(t)); },
     from_value(0)},
    {"array_len", [](const rt_string *t, const rt_string *) { return from_value(qor_json_array_len(t)); },
     from_value(-1)},
    {"object_len", [](const rt_string *t, const rt_string *) { return from_value(qor_json_object_len(t)); },
     from_value(-1)},
    {"has_key", [](const rt_string *t, const rt_string *k) { return from_value(qor_json_has_key(t, k)); },
     from_value(0)},
    {"get_number",
     [](const rt_string *t, const rt_string *k) { return from_value(qor_json_get_number(t, k)); },
     from_value(0)},
    {"get_bool", [](const rt_string *t, const rt_string *k) { return from_value(qor_json_get_bool(t, k)); },
     from_value(-1)},
    {"get", [](const rt_string *t, const rt_string *k) { return from_record(qor_json_get(t, k)); },
     null_record},
    {"get_string",
     [](const rt_string *t, const rt_string *k) { return from_record(qor_json_get_string(t, k)); },
     null_record},
    {"array_get", [](const rt_string *t, const rt_string *) { return from_record(qor_json_array_get(t, 70)); },
     null_record},
    {"cstr_to_string",
     [](const rt_string *t, const rt_string *) { return from_record(qor_ffi_cstr_to_string(t->data)); },
     null_record},
};

std::string repeated(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += piece;
    return out;
}

std::string array_of(int n) {
    std::string text = "[";
    for (int i = 0; i < n; i++) text += (i ? "," : "") + std::to_string(i);
    return text + "]";
}

std::string object_of(int n) {
    std::string text = "{";
    for (int i = 0; i < n; i++) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Texts that make every kind of allocation: stacks of open containers past
// their inline part (1,024 levels), also on the way to the member asked
// for, containers beyond the 64 and 32 items of a tape block, and builders
// past their first 1024 bytes.
std::vector<std::string> inputs() {
    return {
        "",
        "true",
        "{\"k40\":\"a\\tb\",\"k\":[1,{\"x\":null}]}",
        array_of(200),
        object_of(100),
        std::string(1100, '[') + std::string(1100, ']'),
        repeated("{\"k40\":", 1100) + "7",
        "{\"a\":" + std::string(1100, '[') + std::string(1100, ']') + ",\"k40\":7}",
        "{\"k40\":\"" + std::string(3000, 'x') + "\\n\"}",
        "[\"" + std::string(5000, 'y') + "\"]",
    };
}

// Whether the injected failure was reached: a call that made fewer than
// n - 1 allocations leaves the injection counting, and the probe gets its
// block.
bool injection_reached() {
    void *probe = heap_alloc(1);
    heap_release(probe);
    return probe == nullptr;
}

int64_t allocation_points_injected = 0;

void walk_allocation_points(const operation &op, const std::string &input) {
    rt_string text{const_cast<char *>(input.c_str()), static_cast<int64_t>(input.size()),
                   static_cast<int64_t>(input.size())};
    rt_string key{const_cast<char *>("k40"), 3, 3};
    qor_ffi_begin();
    const outcome normal = op.call(&text, &key);
    ASSERT_EQ(qor_ffi_has_error(), 0);
    for (int64_t n = 1;; n++) {
        SCOPED_TRACE(std::string(op.name) + " of a " + std::to_string(input.size()) +
                     "-byte text, allocation " + std::to_string(n) + " failing");
        qor_ffi_begin();
        heap_fail_from(n);
        outcome got = op.call(&text, &key);
        bool reached = injection_reached();
        heap_fail_from(0);
        if (!reached) {
            EXPECT_EQ(got, normal);
            EXPECT_EQ(qor_ffi_has_error(), 0);
            return;
        }
        if (qor_ffi_has_error() != 0) {
            allocation_points_injected++;
            EXPECT_STREQ(qor_ffi_error_message(), "out of memory");
            EXPECT_EQ(got, op.out_of_memory);
        } else {
            // The call made exactly n - 1 allocations and never met the failure.
            EXPECT_EQ(got, normal);
        }
        qor_ffi_begin();
        EXPECT_EQ(op.call(&text, &key), normal) << "the call after a failure";
        EXPECT_EQ(qor_ffi_has_error(), 0);
        if (n > 10000) FAIL() << "no end to the allocations";
    }
}

TEST(OutOfMemory, EveryAllocationPointOfEveryOperation) {
    for (const operation &op : operations) {
        for (const std::string &input : inputs()) walk_allocation_points(op, input);
    }
    printf("allocation points injected: %lld\n", static_cast<long long>(allocation_points_injected));
    EXPECT_GT(allocation_points_injected, 0);
}

} // namespace
