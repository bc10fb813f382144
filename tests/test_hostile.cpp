// SPDX-License-Identifier: MIT
// Hostile inputs: nesting a million levels deep, a million members, a 100 MB
// string, long digit runs, every byte value in every position of small
// texts on every block kernel, and (on Linux, where the heap can be bounded) a request for more
// memory than the heap gives.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <string>

#include "fuzz/properties.h"
#include "json/engine.h"
#include "qor_json.h"

namespace {

rt_string view_of(const std::string &bytes) {
    return {const_cast<char *>(bytes.data()), static_cast<int64_t>(bytes.size()),
            static_cast<int64_t>(bytes.size())};
}

// The bytes of a returned record, which is released.
std::string take(rt_string *record) {
    if (record == nullptr) return "<null record>";
    std::string bytes(record->data, static_cast<size_t>(record->len));
    qor_ffi_free_string(record);
    return bytes;
}

std::string repeated(const std::string &piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; i++) out += piece;
    return out;
}

constexpr size_t MILLION = 1000000;

TEST(Hostile, MillionNestedArrays) {
    std::string input(MILLION, '[');
    rt_string text = view_of(input);
    qor_ffi_begin();
    std::string compact = take(qor_json_stringify(&text));
    EXPECT_EQ(compact, input + "null" + std::string(MILLION, ']'));
    EXPECT_EQ(qor_json_validate(&text), 1);
    EXPECT_EQ(qor_json_array_len(&text), 1);
    EXPECT_EQ(take(qor_json_array_get(&text, 0)), compact.substr(1, compact.size() - 2));
    EXPECT_EQ(qor_ffi_has_error(), 0);
}

TEST(Hostile, MillionNestedObjects) {
    std::string input = repeated("{\"a\":", MILLION) + "1" + std::string(MILLION, '}');
    rt_string text = view_of(input);
    rt_string key{const_cast<char *>("a"), 1, 1};
    qor_ffi_begin();
    EXPECT_EQ(take(qor_json_stringify(&text)), input);
    EXPECT_EQ(qor_json_validate(&text), 1);
    EXPECT_EQ(take(qor_json_get(&text, &key)), input.substr(5, input.size() - 6));
    EXPECT_EQ(qor_json_count(&text), 3);
    EXPECT_EQ(qor_ffi_has_error(), 0);
}

TEST(Hostile, MillionMembers) {
    std::string input = "{";
    for (size_t i = 0; i < MILLION; i++) {
        input += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    input += "}";
    rt_string text = view_of(input);
    rt_string last{const_cast<char *>("k999999"), 7, 7};
    rt_string middle{const_cast<char *>("k500000"), 7, 7};
    qor_ffi_begin();
    EXPECT_EQ(qor_json_object_len(&text), static_cast<int64_t>(MILLION));
    EXPECT_EQ(qor_json_count(&text), static_cast<int64_t>(2 * MILLION + 1));
    EXPECT_EQ(qor_json_get_number(&text, &last), 999999);
    EXPECT_EQ(take(qor_json_get(&text, &middle)), "500000");
    EXPECT_EQ(take(qor_json_stringify(&text)), input);
    EXPECT_EQ(qor_ffi_has_error(), 0);
}

TEST(Hostile, MillionElements) {
    std::string input = "[";
    for (size_t i = 0; i < MILLION; i++) input += (i ? "," : "") + std::to_string(i % 10);
    input += "]";
    rt_string text = view_of(input);
    qor_ffi_begin();
    EXPECT_EQ(qor_json_array_len(&text), static_cast<int64_t>(MILLION));
    EXPECT_EQ(take(qor_json_array_get(&text, 999999)), "9");
    EXPECT_EQ(take(qor_json_array_get(&text, 1000000)), "");
    EXPECT_EQ(take(qor_json_stringify(&text)), input);
    EXPECT_EQ(qor_ffi_has_error(), 0);
}

TEST(Hostile, HundredMegabyteString) {
    const size_t size = 100 * MILLION;
    std::string body(size, 'a');
    body[size / 2] = '\t';
    std::string input = "{\"s\":\"" + body + "\\n\"}";
    rt_string text = view_of(input);
    rt_string key{const_cast<char *>("s"), 1, 1};
    qor_ffi_begin();
    EXPECT_EQ(qor_json_validate(&text), 1);
    std::string decoded = take(qor_json_get_string(&text, &key));
    EXPECT_EQ(decoded.size(), size + 1);
    EXPECT_TRUE(decoded == body + "\n");
    std::string compact = take(qor_json_stringify(&text));
    EXPECT_EQ(compact.size(), input.size() + 1); // the raw TAB comes back as "\t"
    EXPECT_EQ(compact.substr(size / 2 + 5, 4), "a\\ta");
    EXPECT_EQ(qor_ffi_has_error(), 0);
}

TEST(Hostile, LongDigitRuns) {
    std::string digits = repeated("9876543210", 100000);
    // The value wraps modulo 2^64, as the parser reads it.
    uint64_t wrapped = 0;
    for (char d : digits) wrapped = wrapped * 10 + static_cast<uint64_t>(d - '0');
    struct {
        std::string text;
        int64_t value;
    } cases[] = {
        {digits, static_cast<int64_t>(wrapped)},
        {"-" + digits, static_cast<int64_t>(0 - wrapped)},
        {std::string(MILLION, '0') + "7", 7},
        {"-" + std::string(MILLION, '0'), 0},
    };
    for (const auto &c : cases) {
        rt_string text = view_of(c.text);
        std::string member = "{\"n\":" + c.text + "}";
        rt_string object = view_of(member);
        rt_string key{const_cast<char *>("n"), 1, 1};
        EXPECT_EQ(take(qor_json_stringify(&text)), std::to_string(c.value));
        EXPECT_EQ(qor_json_validate(&text), 1);
        EXPECT_EQ(qor_json_get_number(&object, &key), c.value);
    }
}

// The first property that fails when every byte value is put in every
// position of `original`, over the byte there and before it; "" when none.
std::string first_violation_with_every_byte(const std::string &original, const rt_string *key) {
    for (size_t at = 0; at <= original.size(); at++) {
        for (int byte = 0; byte < 256; byte++) {
            std::string inserted = original;
            inserted.insert(at, 1, static_cast<char>(byte));
            std::string replaced = original;
            if (at < original.size()) replaced[at] = static_cast<char>(byte);
            for (const std::string &variant : {inserted, replaced}) {
                rt_string text = view_of(variant);
                if (violation failed = check_all(&text, key)) {
                    return std::string(failed) + " for byte " + std::to_string(byte) + " at " + std::to_string(at);
                }
            }
        }
    }
    return "";
}

// Small texts with every byte value in every position must keep every
// property of the answers: so every byte follows a digit, each kind of
// literal and a string. On every block kernel, since each classifies bytes
// in its own way.
TEST(Hostile, EveryByteInEveryPosition) {
    const char *texts[] = {"{\"a\":[1,\"x\\n\"],\"b\":true}", "[-7,{\"a\":null},\"\\\"\"]", "[false,0]"};
    rt_string key{const_cast<char *>("a"), 1, 1};
    for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
        use_block_kernel(kernel);
        for (const char *small : texts) {
            std::string failed = first_violation_with_every_byte(small, &key);
            EXPECT_EQ(failed, "") << "in " << small << " on the " << block_kernel_name(kernel) << " kernel";
        }
    }
    use_block_kernel(-1);
}

// Every kernel this machine runs is one of the build's, by the name the
// hosts show, and the one in use is among them.
TEST(Hostile, KernelsAreNamedInTheBuildsList) {
    std::string built = std::string(" ") + block_kernels_built() + " ";
    for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
        std::string name = block_kernel_name(kernel);
        EXPECT_NE(built.find(" " + name + " "), std::string::npos) << name << " not in «" << built << "»";
    }
    EXPECT_NE(built.find(std::string(" ") + block_kernel_in_use() + " "), std::string::npos);
}

#if defined(__linux__)
// Leaves the child process a heap that refuses large requests: under
// AddressSanitizer through its options, which the re-executed child reads
// from the environment; elsewhere through a bound on the address space,
// 64 MB above what the process uses now.
void limit_heap() {
#if !defined(__SANITIZE_ADDRESS__)
    long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) abort();
    fclose(statm);
    rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
    rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0) abort();
#endif
}

// Run in a child process: whether each operation whose answer needs more
// than the heap gives (a 20 MB text of commas renders as 100 MB of
// "null,") answers "out of memory" in-band, and a small call after it
// succeeds.
bool refused_request_answered() {
    std::string commas(20 * MILLION, ',');
    std::string member = "{\"a\":[" + commas + "]}";
    std::string element = "[[" + commas + "]]";
    rt_string object = view_of(member);
    rt_string array = view_of(element);
    rt_string key{const_cast<char *>("a"), 1, 1};
    limit_heap();
    bool answered = true;
    auto out_of_memory = [&answered](rt_string *result) {
        answered = answered && result == nullptr && qor_ffi_has_error() == 1 &&
                   strcmp(qor_ffi_error_message(), "out of memory") == 0;
        qor_ffi_begin();
    };
    qor_ffi_begin();
    out_of_memory(qor_json_stringify(&object));
    out_of_memory(qor_json_get(&object, &key));
    out_of_memory(qor_json_array_get(&array, 0));
    std::string small = "[1]";
    rt_string small_text = view_of(small);
    return answered && take(qor_json_stringify(&small_text)) == "[1]" && qor_ffi_has_error() == 0;
}

TEST(Hostile, RequestBeyondTheHeap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *inherited = getenv("ASAN_OPTIONS");
    std::string saved = inherited != nullptr ? inherited : "";
    std::string limited = saved + ":allocator_may_return_null=1:max_allocation_size_mb=64";
    setenv("ASAN_OPTIONS", limited.c_str(), 1);
    EXPECT_EXIT(exit(refused_request_answered() ? 0 : 1), testing::ExitedWithCode(0), "");
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
}

#endif

} // namespace
