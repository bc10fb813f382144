// SPDX-License-Identifier: MIT
// qor-documents DIR: writes every benchmark document to DIR as NAME.json,
// with NAME.keys holding the key `get` reads and the key `get_number` reads,
// one per line, for the host measurement (bench/host.c), which must not
// build the documents itself.
#include <cstdio>
#include <fstream>

#include "bench/documents.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor-documents DIR\n");
        return 2;
    }
    for (const bench_document &document : all_documents()) {
        std::string base = std::string(argv[1]) + "/" + document.name;
        std::ofstream json(base + ".json", std::ios::binary);
        json << document.bytes;
        std::ofstream keys(base + ".keys", std::ios::binary);
        keys << document.last_key << "\n" << document.number_key << "\n";
        if (!json || !keys) {
            std::fprintf(stderr, "qor-documents: %s: cannot write\n", base.c_str());
            return 1;
        }
        std::printf("%s\n", document.name.c_str());
    }
    return 0;
}
