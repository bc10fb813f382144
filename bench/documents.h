// SPDX-License-Identifier: MIT
// The documents the benchmark and the peak-memory tool run on: the corpus
// files, integer-only copies of those that hold fractions or exponents, and
// small generated objects where the cost of one call is what matters.
#pragma once

#include <string>
#include <vector>

struct bench_document {
    std::string name;       // short, used in benchmark names and tables
    std::string bytes;
    std::string last_key;   // the last top-level member: what `get` reads
    std::string number_key; // the last member with an integer value, else last_key
};

// $QOR_CORPUS_DIR, else the directory the build was configured with
// (cmake/corpus.cmake).
std::string corpus_dir(void);

// twitter, citm_catalog, canada, read at run time; exits with a message
// naming the missing ones and how to get them, since a partial run would
// mislead.
std::vector<bench_document> corpus_documents(void);

// An integer-only copy of each document that has any number with a
// fraction or an exponent, named "<name>-int".
std::vector<bench_document> integer_copies(const std::vector<bench_document> &documents);

// Objects of about 100 bytes and 1 KB: strings, integers, bools and a
// nested array, the same bytes on every run.
std::vector<bench_document> generated_documents(void);

// Every document, in the order the tables list them.
std::vector<bench_document> all_documents(void);

// Documents of about 1 MB, each dense in one thing the standard reading
// checks: numbers with fractions and exponents, short strings, escapes,
// multi-byte UTF-8. The same bytes on every run; for bench/ab, not the
// tables.
std::vector<bench_document> dense_documents(void);

// A document of the caller's bytes, its keys found.
bench_document document_of(std::string name, std::string bytes);

// The text with every number cut to its integer part: "-12.5e3" becomes
// "-12". Strings are copied as they are.
std::string integer_only(const std::string &json);
