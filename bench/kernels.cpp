// SPDX-License-Identifier: MIT
// qor-kernels: each block kernel this processor can run, forced in turn, on
// the corpus documents: the fastest of several timed rounds of validate, get
// of the last key and stringify, per call. Tells which kernel the library
// should choose on this processor (json/kernels.cpp chooses by family).
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "json/engine.h"

namespace {

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The fastest of 15 rounds of `calls` calls, per call.
template <typename Call> double fastest_ns(int calls, Call call) {
    double best = 0;
    for (int round = 0; round < 15; round++) {
        double start = now_ns();
        for (int i = 0; i < calls; i++) call();
        double per_call = (now_ns() - start) / calls;
        if (round == 0 || per_call < best) best = per_call;
    }
    return best;
}

std::string duration(double ns) {
    char text[32];
    if (ns >= 1e6) std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3) std::snprintf(text, sizeof text, "%.0f µs", ns / 1e3);
    else std::snprintf(text, sizeof text, "%.0f ns", ns);
    return text;
}

rt_string record_of(const std::string &bytes) {
    auto size = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), size, size};
}

} // namespace

int main() {
    std::printf("| document | kernel | validate | get | stringify |\n|---|---|---|---|---|\n");
    for (const bench_document &document : all_documents()) {
        if (document.bytes.size() < 100000) continue;
        rt_string text = record_of(document.bytes);
        rt_string key = record_of(document.last_key);
        int calls = static_cast<int>(20000000 / document.bytes.size()) + 1;
        for (int kernel = 0; kernel < block_kernel_count(); kernel++) {
            use_block_kernel(kernel);
            double validate = fastest_ns(calls, [&] { qor_json_validate(&text); });
            double get = fastest_ns(calls, [&] { qor_ffi_free_string(qor_json_get(&text, &key)); });
            double stringify = fastest_ns(calls, [&] { qor_ffi_free_string(qor_json_stringify(&text)); });
            std::printf("| %s | %s | %s | %s | %s |\n", document.name.c_str(), block_kernel_name(kernel),
                        duration(validate).c_str(), duration(get).c_str(), duration(stringify).c_str());
        }
    }
    use_block_kernel(-1);
    return 0;
}
