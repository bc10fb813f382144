// SPDX-License-Identifier: MIT
// Loading and making the benchmark documents. The member keys are found
// with cJSON, one of the peers, so that our library never decides what it
// is timed on.
#include "bench/documents.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char *const CORPUS_FILES[] = {"twitter.json", "citm_catalog.json", "canada.json"};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "qor bench: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool is_integer(const cJSON *item) {
    return cJSON_IsNumber(item) && std::trunc(item->valuedouble) == item->valuedouble;
}

// Fills in the keys that the get benchmarks ask for.
bench_document with_keys(std::string name, std::string bytes) {
    cJSON *root = cJSON_ParseWithLength(bytes.data(), bytes.size());
    if (!cJSON_IsObject(root) || root->child == nullptr) fail(name + ": not a non-empty JSON object");
    std::string last_key;
    std::string number_key;
    for (const cJSON *member = root->child; member != nullptr; member = member->next) {
        last_key = member->string;
        if (is_integer(member)) number_key = member->string;
    }
    cJSON_Delete(root);
    if (number_key.empty()) number_key = last_key;
    return {std::move(name), std::move(bytes), std::move(last_key), std::move(number_key)};
}

std::string stem(const std::string &file) { return file.substr(0, file.rfind('.')); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(const std::string &s, size_t i) {
    while (i < s.size() && is_digit(s[i])) i++;
    return i;
}

// One run of members: a string, an integer and a bool.
std::string member_group(int i) {
    return "\"id" + std::to_string(i) + "\":" + std::to_string(7919 * (i + 1) % 100000) +
           ",\"label" + std::to_string(i) + "\":\"item number " + std::to_string(i) + "\",\"on" +
           std::to_string(i) + "\":" + (i % 2 == 0 ? "true" : "false") + ",";
}

size_t distance(size_t size, size_t target) { return size > target ? size - target : target - size; }

// Grows an object to as near `target` bytes as whole member runs allow; it
// ends with an integer member and a nested array, the last key.
std::string generated_object(size_t target) {
    const std::string tail = "\"total\":48213,\"items\":[7,\"x\",[true,null],{\"k\":\"v\"}]}";
    std::string out = "{";
    for (int i = 0;; i++) {
        size_t without = out.size() + tail.size();
        if (distance(without + member_group(i).size(), target) >= distance(without, target)) break;
        out += member_group(i);
    }
    return out + tail;
}

} // namespace

std::string corpus_dir(void) {
    const char *dir = std::getenv("QOR_CORPUS_DIR");
    if (dir != nullptr && dir[0] != '\0') return dir;
    return QOR_CORPUS_DIR;
}

std::vector<bench_document> corpus_documents(void) {
    std::vector<bench_document> documents;
    std::string dir = corpus_dir();
    std::string missing;
    for (const char *file : CORPUS_FILES) {
        if (!std::ifstream(dir + "/" + file)) missing += std::string(" ") + file;
    }
    if (!missing.empty()) {
        fail("the benchmark documents" + missing + " are missing from " + dir +
             ": get them with 'bash scripts/fetch-corpus.sh', or set QOR_CORPUS_DIR to a directory that holds them");
    }
    for (const char *file : CORPUS_FILES) {
        documents.push_back(with_keys(stem(file), read_file(dir + "/" + file)));
    }
    return documents;
}

std::vector<bench_document> integer_copies(const std::vector<bench_document> &documents) {
    std::vector<bench_document> copies;
    for (const bench_document &document : documents) {
        std::string bytes = integer_only(document.bytes);
        if (bytes != document.bytes) copies.push_back(with_keys(document.name + "-int", bytes));
    }
    return copies;
}

std::vector<bench_document> generated_documents(void) {
    return {with_keys("small-100B", generated_object(100)), with_keys("small-1KB", generated_object(1000))};
}

std::vector<bench_document> all_documents(void) {
    std::vector<bench_document> documents = generated_documents();
    std::vector<bench_document> corpus = corpus_documents();
    std::vector<bench_document> copies = integer_copies(corpus);
    documents.insert(documents.end(), corpus.begin(), corpus.end());
    documents.insert(documents.end(), copies.begin(), copies.end());
    return documents;
}

std::string integer_only(const std::string &json) {
    std::string out;
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        char c = json[i];
        if (c == '"') {
            size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            end = end < json.size() ? end + 1 : json.size();
            out.append(json, i, end - i);
            i = end;
        } else if (c == '-' || is_digit(c)) {
            size_t end = skip_digits(json, i + 1);
            out.append(json, i, end - i);
            if (end < json.size() && json[end] == '.') end = skip_digits(json, end + 1);
            if (end < json.size() && (json[end] == 'e' || json[end] == 'E')) {
                end++;
                if (end < json.size() && (json[end] == '+' || json[end] == '-')) end++;
                end = skip_digits(json, end);
            }
            i = end;
        } else {
            out += c;
            i++;
        }
    }
    return out;
}
