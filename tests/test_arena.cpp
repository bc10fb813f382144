// SPDX-License-Identifier: MIT
// Arena mode of rt_alloc: rounding and packing, chunk sizes, the limit from
// QOR_ARENA_MAX_SIZE and the stop when it is passed, the fallback when the
// heap refuses a chunk, and that the mode stays out of the way when off.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ffi/ffi.h"
#include "runtime/runtime.h"

namespace {

constexpr char LIMIT_VARIABLE[] = "QOR_ARENA_MAX_SIZE";
constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t GiB = uint64_t{1} << 30;
constexpr uint64_t CHUNK = 8 * MiB;

thread_local int limit_lookups = 0;

const char *environment_value(const char *name) {
    size_t n = strlen(name);
    for (char **entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        if (strncmp(*entry, name, n) == 0 && (*entry)[n] == '=') return *entry + n + 1;
    }
    return nullptr;
}

} // namespace

// The test program's own getenv takes the place of the C runtime's, so that
// the tests can count how often the calling thread looks up the limit.
extern "C" char *getenv(const char *name) noexcept {
    if (strcmp(name, LIMIT_VARIABLE) == 0) limit_lookups++;
    return const_cast<char *>(environment_value(name));
}

namespace {

// Sets the limit variable (null: unsets it) for one scope, then puts back
// whatever was there, so no value outlives its test.
class LimitVariable {
public:
    explicit LimitVariable(const char *value) {
        const char *old = environment_value(LIMIT_VARIABLE);
        had_value = old != nullptr;
        if (had_value) saved = old;
        if (value != nullptr) setenv(LIMIT_VARIABLE, value, 1);
        else unsetenv(LIMIT_VARIABLE);
    }
    ~LimitVariable() {
        if (had_value) setenv(LIMIT_VARIABLE, saved.c_str(), 1);
        else unsetenv(LIMIT_VARIABLE);
    }
    LimitVariable(const LimitVariable &) = delete;
    LimitVariable &operator=(const LimitVariable &) = delete;

private:
    bool had_value = false;
    std::string saved;
};

// Each test starts with the mode on and a thread that has no chunks and has
// not read its limit, and gives everything back when it ends.
class Arena : public ::testing::Test {
protected:
    void SetUp() override {
        arena_set_enabled(true);
        limit_lookups = 0;
    }
    void TearDown() override {
        heap_fail_from(0);
        arena_release_thread();
        arena_set_enabled(false);
    }
};

using ArenaDeathTest = Arena;

ffi_thread_state &state() { return *thread_state(); }

char *alloc(uint64_t size) { return static_cast<char *>(rt_alloc(size)); }

// What the stop writes to standard error, `figures` being "total MB / limit MB".
std::string limit_stop(const char *figures) {
    return std::string("[qor] FATAL: arena memory limit exceeded (") + figures + " max)\n" +
           "[qor] Set QOR_ARENA_MAX_SIZE environment variable to increase (e.g. 8G)\n";
}

TEST_F(Arena, RequestsAreRoundedToEightAndPacked) {
    struct Case {
        uint64_t request;
        uint64_t offset; // from the chunk's base
    };
    // A zero-byte request on the fast path gets the next free position and
    // takes nothing, so the request after it lands on the same spot.
    const Case cases[] = {{1, 0}, {5, 8}, {8, 16}, {0, 24}, {9, 24}, {16, 40}, {17, 56}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        char *block = alloc(c.request);
        ASSERT_NE(state().arena_current, nullptr);
        EXPECT_EQ(block, state().arena_current->base + c.offset);
    }
    EXPECT_EQ(state().arena_current->used, 80u);
    EXPECT_EQ(state().arena_first, state().arena_current);
    EXPECT_EQ(state().arena_current->size, CHUNK);
    EXPECT_EQ(state().arena_total, CHUNK);
}

// A request no heap could serve is refused rather than rounded past 2^64
// into a block of nothing.
TEST_F(Arena, ImpossibleRequestIsRefused) {
    alloc(8);
    EXPECT_EQ(alloc(UINT64_MAX), nullptr);
    EXPECT_EQ(alloc(UINT64_MAX - 60), nullptr);
    EXPECT_EQ(state().arena_current->used, 8u);
    EXPECT_EQ(state().arena_total, CHUNK);
}

TEST_F(Arena, FirstRequestSizesItsChunk) {
    struct Case {
        uint64_t first;
        uint64_t chunk_size;
        uint64_t used;
        uint64_t second;
        bool second_needs_chunk;
    };
    const Case cases[] = {
        {CHUNK, CHUNK, CHUNK, 8, true},                 // full at once
        {CHUNK + 1, CHUNK + 72, CHUNK + 8, 64, false},  // its 64 spare bytes serve the next request
        {CHUNK + 1, CHUNK + 72, CHUNK + 8, 65, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        SCOPED_TRACE(c.second);
        arena_release_thread();
        char *block = alloc(c.first);
        arena_chunk *first = state().arena_current;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(block, first->base);
        EXPECT_EQ(first->size, c.chunk_size);
        EXPECT_EQ(first->used, c.used);
        EXPECT_EQ(state().arena_total, c.chunk_size);

        char *next = alloc(c.second);
        if (c.second_needs_chunk) {
            ASSERT_NE(state().arena_current, first);
            EXPECT_EQ(first->next, state().arena_current);
            EXPECT_EQ(next, state().arena_current->base);
            EXPECT_EQ(state().arena_total, c.chunk_size + CHUNK);
        } else {
            EXPECT_EQ(state().arena_current, first);
            EXPECT_EQ(next, first->base + c.used);
            EXPECT_EQ(first->used, first->size);
        }
        EXPECT_EQ(state().arena_first, first);
    }
}

TEST_F(Arena, LimitComesFromTheVariable) {
    struct Case {
        const char *value; // null: unset
        uint64_t limit;
    };
    const Case cases[] = {
        {"8G", 8 * GiB},
        {"8g", 8 * GiB},
        {"512m", 512 * MiB},
        {"512M", 512 * MiB},
        {"100000000", 100000000},
        {"1.5G", 15 * GiB},                // the point is skipped
        {"2 G", 2 * GiB},
        {"8GB", 8},                        // the last byte picks the unit
        {"0", 4 * GiB},
        {"G", 4 * GiB},
        {"abc", 4 * GiB},
        {"", 4 * GiB},
        {nullptr, 4 * GiB},
        {"17179869184G", 4 * GiB},         // shifts to 0 in 64 bits
        {"18446744073709551626", 10},      // 2^64 + 10: the digits wrap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        LimitVariable variable(c.value);
        arena_release_thread();
        limit_lookups = 0;
        ASSERT_NE(alloc(8), nullptr);
        EXPECT_EQ(state().arena_limit, c.limit);
        EXPECT_EQ(limit_lookups, 1);
    }
}

TEST_F(Arena, EachThreadReadsTheLimitOnce) {
    LimitVariable variable("1G");
    alloc(CHUNK);
    setenv(LIMIT_VARIABLE, "8GB", 1);
    alloc(CHUNK); // a second chunk, still under the limit this thread read
    EXPECT_EQ(state().arena_total, 2 * CHUNK);
    EXPECT_EQ(state().arena_limit, GiB);
    EXPECT_EQ(limit_lookups, 1);

    uint64_t other_limit = 0;
    int other_lookups = 0;
    std::thread other([&] {
        alloc(8);
        other_limit = state().arena_limit;
        other_lookups = limit_lookups;
        arena_release_thread();
    });
    other.join();
    EXPECT_EQ(other_limit, 8u);
    EXPECT_EQ(other_lookups, 1);
    EXPECT_EQ(state().arena_limit, GiB);
    EXPECT_EQ(state().arena_total, 2 * CHUNK);
}

TEST_F(Arena, RefusedChunkFallsBackToHeapBlock) {
    struct Case {
        const char *what;
        int64_t refused; // which allocation of the new chunk the heap refuses
    };
    const Case cases[] = {{"chunk record", 1}, {"chunk memory", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        arena_release_thread();
        alloc(CHUNK); // a full chunk, so the next request needs another
        arena_chunk *full = state().arena_current;

        heap_fail_only(c.refused);
        char *block = alloc(5);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(state().arena_first, full);
        EXPECT_EQ(state().arena_current, full);
        EXPECT_EQ(full->next, nullptr);
        EXPECT_EQ(full->used, CHUNK);
        EXPECT_EQ(state().arena_total, CHUNK);
        // A heap block of the rounded size: the sanitizer build checks both.
        memset(block, 0xAB, 8);
        heap_release(block);

        // Nothing was left half made: the next chunk joins the list as usual.
        char *after = alloc(8);
        EXPECT_EQ(full->next, state().arena_current);
        EXPECT_EQ(after, state().arena_current->base);
        EXPECT_EQ(state().arena_total, 2 * CHUNK);
    }
}

TEST_F(Arena, StringRecordsAreCutFromTheChunk) {
    rt_string *s = string_from_bytes("hello", 5);
    ASSERT_NE(s, nullptr);
    char *base = state().arena_current->base;
    EXPECT_EQ(s->data, base);                               // the buffer first,
    EXPECT_EQ(reinterpret_cast<char *>(s), base + 8);       // then the record
    EXPECT_STREQ(s->data, "hello");
    string_release(s); // does nothing: chunk blocks are given back with their chunk
    EXPECT_EQ(state().arena_current->used, 8 + ((sizeof(rt_string) + 7) & ~size_t{7}));
    EXPECT_STREQ(s->data, "hello");
}

TEST_F(ArenaDeathTest, EightByteLimit) {
    LimitVariable variable("8GB");
    // A first request of more than 8 bytes passes the limit at once.
    EXPECT_EXIT(alloc(9), ::testing::ExitedWithCode(1), ::testing::Eq(limit_stop("0 MB / 0 MB")));

    // One of up to 8 bytes makes a whole chunk, and the chunk then serves
    // without a limit test until it is full.
    ASSERT_NE(alloc(8), nullptr);
    EXPECT_EQ(state().arena_total, CHUNK);
    EXPECT_NE(alloc(CHUNK - 8), nullptr);
    EXPECT_EXIT(alloc(1), ::testing::ExitedWithCode(1), ::testing::Eq(limit_stop("8 MB / 0 MB")));
}

TEST_F(ArenaDeathTest, TenMegabyteLimit) {
    LimitVariable variable("10M");
    alloc(CHUNK);
    // The request is tested, not the chunk it brings: 8 MiB + 2 MiB is at
    // the limit, not past it.
    EXPECT_EXIT(alloc(2 * MiB + 1), ::testing::ExitedWithCode(1),
                ::testing::Eq(limit_stop("8 MB / 10 MB")));
    alloc(2 * MiB);
    EXPECT_EQ(state().arena_total, 2 * CHUNK);
    alloc(CHUNK - 2 * MiB);
    EXPECT_EXIT(alloc(8), ::testing::ExitedWithCode(1), ::testing::Eq(limit_stop("16 MB / 10 MB")));
}

#ifndef QOR_SANITIZE_BUILD
// 4 GiB of untouched chunks is only address space in a plain build; the
// sanitizer's allocator would make it real work.
TEST_F(ArenaDeathTest, DefaultLimitHolds512Chunks) {
    LimitVariable variable(nullptr);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 512; i++) alloc(CHUNK);
            alloc(8);
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(limit_stop("4096 MB / 4096 MB")));
}
#endif

// With the switch off, as the library always has it, the exports take the
// heap path: their records are C heap blocks, and no arena field moves.
TEST(ArenaOff, ExportsLeaveTheArenaAlone) {
    LimitVariable variable("8GB"); // would stop the first larger request if read
    limit_lookups = 0;
    rt_string *text = qor_ffi_cstr_to_string("{\"name\":\"qor\",\"tags\":[1,2,3]}");
    rt_string *key = qor_ffi_cstr_to_string("tags");
    rt_string *results[] = {
        qor_json_stringify(text), qor_json_type(text), qor_json_get(text, key),
        qor_json_get_string(text, key), qor_json_array_get(text, 0),
    };
    EXPECT_EQ(qor_json_object_len(text), 2);
    for (rt_string *r : results) {
        ASSERT_NE(r, nullptr);
        qor_ffi_free_string(r);
    }
    qor_ffi_free_string(key);
    qor_ffi_free_string(text);

    EXPECT_EQ(state().arena_first, nullptr);
    EXPECT_EQ(state().arena_total, 0u);
    EXPECT_EQ(state().arena_current, nullptr);
    EXPECT_EQ(state().arena_limit, 0u);
    EXPECT_EQ(limit_lookups, 0);
}

} // namespace
