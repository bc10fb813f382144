// SPDX-License-Identifier: MIT
// What the timing files share: each lists the operations it can time, and
// the main program registers them per document as
// "<operation>/<document>/<who>", the names bench/summarize.py reads back.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/documents.h"

using bench_function = void (*)(benchmark::State &state, const bench_document *document);

enum bench_operation { OP_VALIDATE, OP_GET, OP_GET_NUMBER, OP_STRINGIFY, OP_TYPE, OP_COUNT };

struct bench_entry {
    bench_operation operation;
    const char *who;
    bench_function function;
};

// Call after the timing loop: makes the report carry bytes per second.
void count_bytes(benchmark::State &state, const bench_document &document);

std::vector<bench_entry> qor_entries(void);
std::vector<bench_entry> simdjson_entries(void);
std::vector<bench_entry> rapidjson_entries(void);
std::vector<bench_entry> cjson_entries(void);
