// SPDX-License-Identifier: MIT
// Our side: every operation through the public C boundary of the shared
// library, the way a host calls it, returned records released each time.
#include "bench/bench.h"
#include "qor_json.h"

namespace {

// A host's own record over bytes it keeps; the library only reads it.
rt_string record_of(const std::string &bytes) {
    auto size = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), size, size};
}

void time_validate(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    for (auto _ : state) benchmark::DoNotOptimize(qor_json_validate(&text));
    count_bytes(state, *document);
}

void time_get(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    rt_string key = record_of(document->last_key);
    rt_string *probe = qor_json_get(&text, &key);
    int64_t found = qor_ffi_string_len(probe);
    qor_ffi_free_string(probe);
    if (found == 0) {
        state.SkipWithError("last key not found");
        return;
    }
    for (auto _ : state) {
        rt_string *value = qor_json_get(&text, &key);
        benchmark::DoNotOptimize(value);
        qor_ffi_free_string(value);
    }
    count_bytes(state, *document);
}

void time_get_number(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    rt_string key = record_of(document->number_key);
    for (auto _ : state) benchmark::DoNotOptimize(qor_json_get_number(&text, &key));
    count_bytes(state, *document);
}

void time_stringify(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    for (auto _ : state) {
        rt_string *compact = qor_json_stringify(&text);
        benchmark::DoNotOptimize(compact);
        qor_ffi_free_string(compact);
    }
    count_bytes(state, *document);
}

void time_type(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    for (auto _ : state) {
        rt_string *kind = qor_json_type(&text);
        benchmark::DoNotOptimize(kind);
        qor_ffi_free_string(kind);
    }
    count_bytes(state, *document);
}

} // namespace

std::vector<bench_entry> qor_entries(void) {
    return {
        {OP_VALIDATE, "qor", time_validate},
        {OP_GET, "qor", time_get},
        {OP_GET_NUMBER, "qor", time_get_number},
        {OP_STRINGIFY, "qor", time_stringify},
        {OP_TYPE, "qor", time_type},
    };
}
