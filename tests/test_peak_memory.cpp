// SPDX-License-Identifier: MIT
// Peak heap use of one call against the size of its input: for the
// benchmark documents, and for the worst case, an array of commas, where
// every byte comes out as the five bytes "null,". This program takes the
// place of the C heap's entry points with counting ones, so it is built
// without sanitizers, which bring their own.
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "corpus.h"
#include "qor_json.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};

void count_change(int64_t delta) {
    int64_t now = live_bytes.fetch_add(delta) + delta;
    int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

int64_t block_size(void *block) { return block == nullptr ? 0 : static_cast<int64_t>(malloc_usable_size(block)); }

} // namespace

extern "C" void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    count_change(block_size(block));
    return block;
}

extern "C" void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    count_change(block_size(block));
    return block;
}

extern "C" void *realloc(void *block, size_t size) {
    int64_t before = block_size(block);
    void *moved = __libc_realloc(block, size);
    if (moved != nullptr) count_change(block_size(moved) - before);
    else if (size == 0) count_change(-before);
    return moved;
}

extern "C" void free(void *block) {
    count_change(-block_size(block));
    __libc_free(block);
}

namespace {

rt_string view_of(const std::string &bytes) {
    return {const_cast<char *>(bytes.data()), static_cast<int64_t>(bytes.size()),
            static_cast<int64_t>(bytes.size())};
}

// The key of the first member of a top-level object, raw; "" for others.
std::string first_key(const std::string &text) {
    size_t open = text.find('"');
    if (text.find('{') > open || open == std::string::npos) return "";
    return text.substr(open + 1, text.find('"', open + 1) - open - 1);
}

// The most heap, in bytes beyond what was in use before, that any one of
// the twelve JSON operations holds at a time while it answers about `input`.
int64_t peak_of_one_call(const std::string &input) {
    rt_string text = view_of(input);
    std::string key_bytes = first_key(input);
    rt_string key = view_of(key_bytes);
    int64_t worst = 0;
    auto measure = [&worst](auto call) {
        int64_t before = live_bytes.load();
        peak_bytes.store(before);
        call();
        int64_t used = peak_bytes.load() - before;
        if (used > worst) worst = used;
    };
    measure([&] { qor_json_validate(&text); });
    measure([&] { qor_ffi_free_string(qor_json_stringify(&text)); });
    measure([&] { qor_ffi_free_string(qor_json_type(&text)); });
    measure([&] { qor_json_count(&text); });
    measure([&] { qor_json_array_len(&text); });
    measure([&] { qor_json_object_len(&text); });
    measure([&] { qor_json_has_key(&text, &key); });
    measure([&] { qor_json_get_number(&text, &key); });
    measure([&] { qor_json_get_bool(&text, &key); });
    measure([&] { qor_ffi_free_string(qor_json_get(&text, &key)); });
    measure([&] { qor_ffi_free_string(qor_json_get_string(&text, &key)); });
    measure([&] { qor_ffi_free_string(qor_json_array_get(&text, 0)); });
    return worst;
}

double ratio(int64_t bytes, size_t input_size) {
    return static_cast<double>(bytes) / static_cast<double>(input_size);
}

TEST(PeakMemory, RealDocuments) {
    std::vector<corpus_document> documents = corpus_documents();
    if (documents.empty()) GTEST_SKIP() << corpus_missing();
    for (const corpus_document &document : documents) {
        double factor = ratio(peak_of_one_call(document.bytes), document.bytes.size());
        printf("peak memory of one call: %.2f x the input for %s (%zu bytes)\n", factor, document.name.c_str(),
               document.bytes.size());
        // Measured: 0.83 x at most (twitter.json: its output, in a builder
        // that doubles and then becomes the result).
        EXPECT_LT(factor, 1.5) << document.name;
    }
}

TEST(PeakMemory, CommasInAnArrayAreTheWorstCase) {
    std::string input = "[" + std::string(1000000, ',') + "]";
    double factor = ratio(peak_of_one_call(input), input.size());
    printf("peak memory of one call: %.2f x the input for an array of %zu commas\n", factor,
           input.size() - 2);
    // Five bytes of output per byte, in a builder that doubles (up to twice
    // the output) and then becomes the result: under 10 x.
    EXPECT_LT(factor, 10.0);
    EXPECT_GT(factor, 5.0);
}

} // namespace
