// SPDX-License-Identifier: MIT
// Our side: every operation through the public C boundary, the way a host
// calls it, returned records released each time; and the standard reading
// through the hosts' entries (json/host.h), the way the command and the
// Python extension call it.
#include "bench/bench.h"
#include "json/host.h"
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

// ---- The standard reading ------------------------------------------------------

void time_standard_validate(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    json_reader reader{JSON_STANDARD, 0};
    if (json_validate(&text, &reader) != 1) {
        state.SkipWithError("not standard JSON");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(json_validate(&text, &reader));
    count_bytes(state, *document);
}

// The value at the end of a one-step path, compactly written: what
// qor-json --strict get KEY prints.
rt_string *standard_get(const rt_string *text, const json_paths *paths) {
    json_reader reader{JSON_STANDARD, 0};
    int64_t found = JSON_MISS;
    if (json_find(text, &reader, paths, &found) != 0 || found < 0) return nullptr;
    return json_value_text(text, &reader, found);
}

void time_standard_path(benchmark::State &state, const bench_document *document, const json_step *steps,
                        int64_t count) {
    rt_string text = record_of(document->bytes);
    json_path path{steps, count};
    json_paths *paths = json_paths_new(&path, 1);
    rt_string *probe = standard_get(&text, paths);
    if (probe == nullptr) {
        state.SkipWithError("not standard JSON, or the path not found");
    } else {
        qor_ffi_free_string(probe);
        for (auto _ : state) {
            rt_string *value = standard_get(&text, paths);
            benchmark::DoNotOptimize(value);
            qor_ffi_free_string(value);
        }
        count_bytes(state, *document);
    }
    json_paths_free(paths);
}

void time_standard_get(benchmark::State &state, const bench_document *document) {
    json_step key{document->last_key.data(), static_cast<int64_t>(document->last_key.size()), -1};
    time_standard_path(state, document, &key, 1);
}

void time_standard_stringify(benchmark::State &state, const bench_document *document) {
    rt_string text = record_of(document->bytes);
    json_reader reader{JSON_STANDARD, 0};
    rt_string *probe = json_stringify(&text, &reader);
    bool empty = qor_ffi_string_len(probe) == 0;
    qor_ffi_free_string(probe);
    if (empty) {
        state.SkipWithError("not standard JSON");
        return;
    }
    for (auto _ : state) {
        rt_string *compact = json_stringify(&text, &reader);
        benchmark::DoNotOptimize(compact);
        qor_ffi_free_string(compact);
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
