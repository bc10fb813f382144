// SPDX-License-Identifier: MIT
// The benchmark documents, for the tests that also run on real JSON: read
// from QOR_CORPUS_DIR, the directory the build was configured with
// (cmake/corpus.cmake). They are not part of the project; where none is
// there, those tests skip with corpus_missing() as the reason.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct corpus_document {
    std::string name;
    std::string bytes;
};

// The documents found, in a fixed order; those missing are left out.
inline std::vector<corpus_document> corpus_documents() {
    std::vector<corpus_document> found;
    for (const char *name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        std::ifstream in(std::string(QOR_CORPUS_DIR) + "/" + name, std::ios::binary);
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        found.push_back({name, bytes.str()});
    }
    return found;
}

inline std::string corpus_missing() {
    return "no benchmark documents in " QOR_CORPUS_DIR
           ": get them with 'bash scripts/fetch-corpus.sh', or configure with -DQOR_CORPUS_DIR=DIR";
}
