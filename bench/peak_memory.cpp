// SPDX-License-Identifier: MIT
// qor-peak-memory: the most heap that one call of each operation holds at
// once, per document, and the tape's size per input byte.
//
// The library's objects are linked in with malloc, realloc and free wrapped
// (-Wl,--wrap), so only the library's own allocations pass the counter:
// the allocator's usable size of every block is counted while it lives. A
// block that realloc grows counts at its new size from then on; the moment
// a move holds both copies is left out, since the blocks that decide the
// peak are large, and glibc moves those by remapping pages, not copying.
#include <malloc.h>

#include <cstdio>

#include "bench/documents.h"
#include "json/reference/reference.h"
#include "qor_json.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
}

namespace {

size_t live_bytes = 0;
size_t peak_bytes = 0;

void note_live(size_t bytes) {
    if (bytes > peak_bytes) peak_bytes = bytes;
}

size_t block_size(void *block) { return block == nullptr ? 0 : malloc_usable_size(block); }

} // namespace

extern "C" {

void *__wrap_malloc(size_t size) {
    void *block = __real_malloc(size);
    live_bytes += block_size(block);
    note_live(live_bytes);
    return block;
}

void *__wrap_realloc(void *block, size_t size) {
    size_t before = block_size(block);
    void *moved = __real_realloc(block, size);
    if (moved == nullptr) return nullptr;
    size_t after = block_size(moved);
    live_bytes = live_bytes - before + after;
    note_live(live_bytes);
    return moved;
}

void __wrap_free(void *block) {
    live_bytes -= block_size(block);
    __real_free(block);
}

} // extern "C"

namespace {

const char *const OPERATIONS[] = {"validate", "get", "get_number", "stringify", "type"};

rt_string record_of(const std::string &bytes) {
    auto size = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), size, size};
}

// Heap held at the peak of `call`, above what was held before it.
template <typename Call>
size_t peak_of(Call call) {
    size_t before = live_bytes;
    peak_bytes = live_bytes;
    call();
    return peak_bytes - before;
}

// Bytes in the unit that keeps them readable, then the share of the input.
void print_cell(size_t input, size_t bytes) {
    double share = static_cast<double>(bytes) / static_cast<double>(input);
    if (bytes < 10 * 1024) {
        std::printf(" %7zu B   %8.3gx |", bytes, share);
    } else if (bytes < 10 * 1024 * 1024) {
        std::printf(" %7.1f KiB %8.3gx |", static_cast<double>(bytes) / 1024, share);
    } else {
        std::printf(" %7.1f MiB %8.3gx |", static_cast<double>(bytes) / (1024 * 1024), share);
    }
}

void print_peaks(const bench_document &document) {
    rt_string text = record_of(document.bytes);
    rt_string last_key = record_of(document.last_key);
    rt_string number_key = record_of(document.number_key);
    size_t input = document.bytes.size();
    std::printf("| %-16s | %9zu |", document.name.c_str(), input);
    print_cell(input, peak_of([&] { qor_json_validate(&text); }));
    print_cell(input, peak_of([&] { qor_ffi_free_string(qor_json_get(&text, &last_key)); }));
    print_cell(input, peak_of([&] { qor_json_get_number(&text, &number_key); }));
    print_cell(input, peak_of([&] { qor_ffi_free_string(qor_json_stringify(&text)); }));
    print_cell(input, peak_of([&] { qor_ffi_free_string(qor_json_type(&text)); }));
    std::printf("\n");
}

// The tape of one parse: the heap it holds once the parse is done, and the
// slots it fills, each per input byte.
void print_tape(const bench_document &document) {
    rt_string text = record_of(document.bytes);
    size_t input = document.bytes.size();
    size_t before = live_bytes;
    json_doc doc;
    if (!doc_parse(&doc, &text)) {
        std::printf("| %-16s | out of memory |\n", document.name.c_str());
        return;
    }
    size_t held = live_bytes - before;
    size_t filled = static_cast<size_t>(doc.tape->len) * sizeof(int64_t);
    doc_release(&doc);
    std::printf("| %-16s | %9zu | %10zu | %6.2f | %10zu | %6.2f |\n", document.name.c_str(), input, held,
                static_cast<double>(held) / static_cast<double>(input), filled,
                static_cast<double>(filled) / static_cast<double>(input));
}

} // namespace

int main(void) {
    std::vector<bench_document> documents = corpus_documents();
    std::vector<bench_document> copies = integer_copies(documents);
    documents.insert(documents.end(), copies.begin(), copies.end());

    std::printf("Peak heap of one call, and as a multiple of the input size:\n\n");
    std::printf("| document         |     bytes |");
    for (const char *operation : OPERATIONS) std::printf(" %-21s |", operation);
    std::printf("\n|------------------|----------:|");
    for (size_t i = 0; i < sizeof OPERATIONS / sizeof OPERATIONS[0]; i++) std::printf("----------------------:|");
    std::printf("\n");
    for (const bench_document &document : documents) print_peaks(document);

    std::printf("\nTape of one parse (bytes held after it, and slots filled x 8), per input byte:\n\n");
    std::printf("| document         |     bytes |       held | held/B |     filled | fill/B |\n");
    std::printf("|------------------|----------:|-----------:|-------:|-----------:|-------:|\n");
    for (const bench_document &document : documents) print_tape(document);
    return 0;
}
