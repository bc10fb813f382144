// SPDX-License-Identifier: MIT
// The two engines of bench/ab/ab.sh, call for call: rounds alternate between
// them; each side's fastest round counts, and the median of the rounds'
// ratios, which a shared machine's slow stretches move less. The documents
// are those of the benchmark (bench/documents.h) and the dense ones, or the
// files named.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "qor_json.h"
#include "qorj.h"

// The two engines' exports, renamed.
#define ENGINE_EXPORTS(prefix)                                                                                  \
    extern "C" int64_t prefix##qor_json_validate(const rt_string *);                                           \
    extern "C" rt_string *prefix##qor_json_stringify(const rt_string *);                                       \
    extern "C" rt_string *prefix##qor_json_get(const rt_string *, const rt_string *);                          \
    extern "C" void prefix##qor_ffi_free_string(rt_string *);                                                   \
    extern "C" qorj_status prefix##qorj_validate(const char *, size_t, qorj_reader *);                          \
    extern "C" qorj_status prefix##qorj_minify_alloc(const char *, size_t, qorj_reader *, char **, size_t *);   \
    extern "C" void prefix##qorj_free(void *);
ENGINE_EXPORTS(base_)
ENGINE_EXPORTS(work_)

namespace {

struct engine {
    int64_t (*validate)(const rt_string *);
    rt_string *(*stringify)(const rt_string *);
    rt_string *(*get)(const rt_string *, const rt_string *);
    void (*release)(rt_string *);
    qorj_status (*api_validate)(const char *, size_t, qorj_reader *);
    qorj_status (*api_minify)(const char *, size_t, qorj_reader *, char **, size_t *);
    void (*api_free)(void *);
};

const engine BASE = {base_qor_json_validate, base_qor_json_stringify, base_qor_json_get, base_qor_ffi_free_string,
                     base_qorj_validate,     base_qorj_minify_alloc,  base_qorj_free};
const engine WORK = {work_qor_json_validate, work_qor_json_stringify, work_qor_json_get, work_qor_ffi_free_string,
                     work_qorj_validate,     work_qorj_minify_alloc,  work_qorj_free};

// What one call does, with a document's text and the key `get` reads.
struct operation {
    const char *name;
    void (*call)(const engine &e, const rt_string &text, const rt_string &key);
};

const operation OPERATIONS[] = {
    // The twenty exports: the lenient reading.
    {"validate", [](const engine &e, const rt_string &text, const rt_string &) { e.validate(&text); }},
    {"get", [](const engine &e, const rt_string &text, const rt_string &key) { e.release(e.get(&text, &key)); }},
    {"stringify", [](const engine &e, const rt_string &text, const rt_string &) { e.release(e.stringify(&text)); }},
    // The C API: the standard reading, and the lenient one with its notice
    // (what the hosts read).
    {"standard-validate",
     [](const engine &e, const rt_string &text, const rt_string &) {
         e.api_validate(text.data, static_cast<size_t>(text.len), nullptr);
     }},
    {"standard-minify",
     [](const engine &e, const rt_string &text, const rt_string &) {
         char *minified = nullptr;
         size_t length = 0;
         e.api_minify(text.data, static_cast<size_t>(text.len), nullptr, &minified, &length);
         e.api_free(minified);
     }},
    {"noted-validate",
     [](const engine &e, const rt_string &text, const rt_string &) {
         qorj_reader reader{QORJ_LENIENT, {}, 0};
         e.api_validate(text.data, static_cast<size_t>(text.len), &reader);
     }},
};

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string duration(double ns) {
    char text[32];
    if (ns >= 1e3) std::snprintf(text, sizeof text, "%.1f µs", ns / 1e3);
    else std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

rt_string record_of(const std::string &bytes) {
    auto n = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), n, n};
}

// Whether `word` is one of the space-separated words of the variable
// `name`, or the variable is unset or empty.
bool chosen(const char *name, const std::string &word) {
    const char *list = std::getenv(name);
    if (list == nullptr || list[0] == '\0') return true;
    std::istringstream words(list);
    for (std::string w; words >> w;) {
        if (w == word) return true;
    }
    return false;
}

std::vector<bench_document> documents_of(int argc, char **argv) {
    if (argc <= 2) {
        std::vector<bench_document> documents = all_documents();
        std::vector<bench_document> dense = dense_documents();
        std::vector<bench_document> copies = integer_copies(dense);
        documents.insert(documents.end(), dense.begin(), dense.end());
        documents.insert(documents.end(), copies.begin(), copies.end());
        return documents;
    }
    std::vector<bench_document> documents;
    for (int f = 2; f < argc; f++) {
        std::string name = argv[f];
        name = name.substr(name.rfind('/') + 1);
        name = name.substr(0, name.rfind('.'));
        documents.push_back(document_of(name, read_file(argv[f])));
    }
    std::vector<bench_document> copies = integer_copies(documents);
    documents.insert(documents.end(), copies.begin(), copies.end());
    return documents;
}

} // namespace

// ab ROUNDS [FILE...]; QOR_AB_DOCUMENTS and QOR_AB_OPERATIONS choose by name.
int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    std::printf("| document | operation | base | work | base / work | rounds' median |\n"
                "|---|---|---:|---:|---:|---:|\n");
    for (const bench_document &document : documents_of(argc, argv)) {
        if (!chosen("QOR_AB_DOCUMENTS", document.name)) continue;
        rt_string text = record_of(document.bytes);
        rt_string key = record_of(document.last_key);
        int calls = static_cast<int>(20000000 / document.bytes.size()) + 1;
        for (const operation &op : OPERATIONS) {
            if (!chosen("QOR_AB_OPERATIONS", op.name)) continue;
            double best[2] = {1e300, 1e300};
            // Each round's two sides run a few milliseconds apart, so their
            // ratio holds where a shared machine slows a stretch of rounds;
            // the side that goes first alternates.
            std::vector<double> ratios;
            for (int round = 0; round < rounds; round++) {
                double per_call[2];
                for (int turn = 0; turn < 2; turn++) {
                    int side = (round + turn) % 2;
                    const engine &e = side == 0 ? BASE : WORK;
                    double start = now_ns();
                    for (int i = 0; i < calls; i++) op.call(e, text, key);
                    per_call[side] = (now_ns() - start) / calls;
                    if (per_call[side] < best[side]) best[side] = per_call[side];
                }
                ratios.push_back(per_call[0] / per_call[1]);
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("| %s | %s | %s | %s | %.3f | %.3f |\n", document.name.c_str(), op.name,
                        duration(best[0]).c_str(), duration(best[1]).c_str(), best[0] / best[1],
                        ratios[ratios.size() / 2]);
            std::fflush(stdout);
        }
    }
    return 0;
}
