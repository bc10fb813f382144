// SPDX-License-Identifier: MIT
// cJSON as a user would run it: a full, validating parse into a new tree on
// every call, members found by exact key, printed unformatted, and the tree
// and the printed text released each time.
#include <cjson/cJSON.h>

#include "bench/bench.h"

namespace {

cJSON *parse(const std::string &bytes) { return cJSON_ParseWithLength(bytes.data(), bytes.size()); }

// Releases what printing gave back.
void release_text(char *text) {
    if (text != nullptr) cJSON_free(text);
}

void time_validate(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        cJSON *root = parse(document->bytes);
        benchmark::DoNotOptimize(root != nullptr);
        cJSON_Delete(root);
    }
    count_bytes(state, *document);
}

void time_get(benchmark::State &state, const bench_document *document) {
    cJSON *probe = parse(document->bytes);
    bool found = cJSON_GetObjectItemCaseSensitive(probe, document->last_key.c_str()) != nullptr;
    cJSON_Delete(probe);
    if (!found) {
        state.SkipWithError("cjson: last key not found");
        return;
    }
    for (auto _ : state) {
        cJSON *root = parse(document->bytes);
        cJSON *value = cJSON_GetObjectItemCaseSensitive(root, document->last_key.c_str());
        char *text = value != nullptr ? cJSON_PrintUnformatted(value) : nullptr;
        benchmark::DoNotOptimize(text);
        release_text(text);
        cJSON_Delete(root);
    }
    count_bytes(state, *document);
}

void time_get_number(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        cJSON *root = parse(document->bytes);
        cJSON *value = cJSON_GetObjectItemCaseSensitive(root, document->number_key.c_str());
        int64_t number = cJSON_IsNumber(value) ? static_cast<int64_t>(value->valuedouble) : 0;
        benchmark::DoNotOptimize(number);
        cJSON_Delete(root);
    }
    count_bytes(state, *document);
}

void time_stringify(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        cJSON *root = parse(document->bytes);
        char *text = root != nullptr ? cJSON_PrintUnformatted(root) : nullptr;
        benchmark::DoNotOptimize(text);
        release_text(text);
        cJSON_Delete(root);
    }
    count_bytes(state, *document);
}

void time_type(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        cJSON *root = parse(document->bytes);
        benchmark::DoNotOptimize(root != nullptr ? root->type : cJSON_Invalid);
        cJSON_Delete(root);
    }
    count_bytes(state, *document);
}

} // namespace

std::vector<bench_entry> cjson_entries(void) {
    return {
        {OP_VALIDATE, "cjson", time_validate},
        {OP_GET, "cjson", time_get},
        {OP_GET_NUMBER, "cjson", time_get_number},
        {OP_STRINGIFY, "cjson", time_stringify},
        {OP_TYPE, "cjson", time_type},
    };
}
