// SPDX-License-Identifier: MIT
// Our side: every operation through the public C boundary, the way a host
// calls it, returned records released each time; and the standard reading
// through the C API (qorj.h), the way the command and the Python extension
// call it, results made new each time.
#include "bench/bench.h"
#include "qor_json.h"
#include "qorj.h"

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

// ---- The standard reading ------------------------------------------------------

void time_standard_validate(benchmark::State &state, const bench_document *document) {
    const std::string &text = document->bytes;
    if (qorj_validate(text.data(), text.size(), nullptr) != QORJ_OK) {
        state.SkipWithError("not standard JSON");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(qorj_validate(text.data(), text.size(), nullptr));
    count_bytes(state, *document);
}

// The value at the end of a path, compactly written into a new buffer: what
// qor-json get KEY prints. Null when the text is not JSON or the path
// finds nothing; released with qorj_free.
char *standard_get(const std::string &text, const qorj_paths *paths) {
    qorj_value value;
    if (qorj_find(text.data(), text.size(), nullptr, paths, &value) != QORJ_OK || !value.found) return nullptr;
    char *compact = nullptr;
    size_t length = 0;
    qorj_minify_alloc(text.data() + value.offset, value.length, nullptr, &compact, &length);
    return compact;
}

void time_standard_get(benchmark::State &state, const bench_document *document) {
    const qorj_step key{document->last_key.data(), document->last_key.size(), -1};
    const qorj_step *steps = &key;
    size_t count = 1;
    qorj_paths *paths = nullptr;
    if (qorj_paths_from_steps(&steps, &count, 1, &paths) != QORJ_OK) {
        state.SkipWithError("out of memory");
        return;
    }
    char *probe = standard_get(document->bytes, paths);
    if (probe == nullptr) {
        state.SkipWithError("not standard JSON, or the path not found");
    } else {
        qorj_free(probe);
        for (auto _ : state) {
            char *value = standard_get(document->bytes, paths);
            benchmark::DoNotOptimize(value);
            qorj_free(value);
        }
        count_bytes(state, *document);
    }
    qorj_paths_free(paths);
}

void time_standard_stringify(benchmark::State &state, const bench_document *document) {
    const std::string &text = document->bytes;
    char *compact = nullptr;
    size_t length = 0;
    if (qorj_minify_alloc(text.data(), text.size(), nullptr, &compact, &length) != QORJ_OK) {
        state.SkipWithError("not standard JSON");
        return;
    }
    qorj_free(compact);
    for (auto _ : state) {
        qorj_minify_alloc(text.data(), text.size(), nullptr, &compact, &length);
        benchmark::DoNotOptimize(compact);
        qorj_free(compact);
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
        {OP_VALIDATE, "qor-standard", time_standard_validate},
        {OP_GET, "qor-standard", time_standard_get},
        {OP_STRINGIFY, "qor-standard", time_standard_stringify},
    };
}
