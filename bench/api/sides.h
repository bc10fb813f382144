// SPDX-License-Identifier: MIT
// What the sides of qor-api-fields share: the fields they read, how they
// keep their answers, and simdjson's side, compiled apart for this
// machine's widest instruction set (bench/CMakeLists.txt): On Demand runs
// the kernel its translation unit is compiled for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a field holds, the same for every side: a string decoded, an
// integer in decimal, "-" for a miss.
using answers = std::vector<std::string>;

// The fields: a kind each, so that every side reads it as what it is.
struct field {
    const char *pointer;
    bool integer;
};

// Five fields of a tweet, in the order a tweet holds them.
inline const field LINE_FIELDS[] = {
    {"/id_str", false},
    {"/user/screen_name", false},
    {"/user/followers_count", true},
    {"/entities/hashtags/0/text", false},
    {"/lang", false},
};
// Five pointers into twitter.json, from its start to its end.
inline const field DOCUMENT_FIELDS[] = {
    {"/statuses/0/id_str", false},
    {"/statuses/50/user/screen_name", false},
    {"/statuses/99/user/followers_count", true},
    {"/search_metadata/max_id_str", false},
    {"/search_metadata/count", true},
};
constexpr size_t FIELDS = 5;

// A side reads one text and gives its five fields; with `into` null it
// keeps only a checksum, as in the timed rounds.
using side_reader = std::function<uint64_t(const char *text, size_t len, answers *into)>;

inline uint64_t keep(answers *into, const char *bytes, size_t len) {
    if (into != nullptr) into->emplace_back(bytes, len);
    return len;
}

inline uint64_t keep_integer(answers *into, int64_t value) {
    if (into != nullptr) into->push_back(std::to_string(value));
    return static_cast<uint64_t>(value);
}

inline uint64_t keep_miss(answers *into) {
    if (into != nullptr) into->push_back("-");
    return 1;
}

// simdjson On Demand over the JSON Lines (iterate_many, then find_field in
// the order a tweet holds its fields) and over the document (iterate, then
// at_pointer for each pointer).
class simdjson_side {
  public:
    simdjson_side(const std::string &lines, const std::string &document);
    ~simdjson_side();
    uint64_t read_lines(answers *into);
    uint64_t read_document(const field *fields, size_t count, answers *into);
    // The kernel On Demand runs.
    std::string kernel() const;

  private:
    struct state;
    std::unique_ptr<state> state_;
};
