// SPDX-License-Identifier: MIT
// qor-bench: times our operations and each peer's nearest equivalent on the
// same bytes, in one run. The documents are loaded before anything is timed,
// and the benchmarks run document by document, ours first and each peer
// right after it, so that a change in the machine's load hits them alike.
#include <simdjson.h>

#include <string>

#include "bench/bench.h"

namespace {

const char *const OPERATION_NAMES[OP_COUNT] = {"validate", "get", "get_number", "stringify", "type"};

std::vector<bench_entry> every_entry(void) {
    std::vector<bench_entry> entries = qor_entries();
    for (const auto &more : {simdjson_entries(), rapidjson_entries(), cjson_entries()}) {
        entries.insert(entries.end(), more.begin(), more.end());
    }
    return entries;
}

// `documents` must outlive the run: the benchmarks keep pointers into it.
void register_all(const std::vector<bench_document> &documents) {
    const std::vector<bench_entry> entries = every_entry();
    for (const bench_document &document : documents) {
        for (int op = 0; op < OP_COUNT; op++) {
            for (const bench_entry &entry : entries) {
                if (entry.operation != op) continue;
                std::string name = std::string(OPERATION_NAMES[op]) + "/" + document.name + "/" + entry.who;
                benchmark::RegisterBenchmark(name.c_str(), entry.function, &document)
                    ->Unit(benchmark::kNanosecond);
            }
        }
    }
}

} // namespace

void count_bytes(benchmark::State &state, const bench_document &document) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.bytes.size()));
}

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::vector<bench_document> documents = all_documents();
    for (const bench_document &document : documents) {
        benchmark::AddCustomContext("bytes:" + document.name, std::to_string(document.bytes.size()));
    }
    benchmark::AddCustomContext("simdjson_kernel", simdjson::get_active_implementation()->name());
    benchmark::AddCustomContext("corpus", corpus_dir());

    register_all(documents);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
