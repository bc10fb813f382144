// SPDX-License-Identifier: MIT
// simdjson's side of qor-api-fields; see sides.h.
#include <simdjson.h>

#include "bench/api/sides.h"

namespace {

// One record's fields in the order a tweet holds them, as find_field asks.
uint64_t read_record(simdjson::ondemand::document_reference doc, answers *into) {
    uint64_t sum = 0;
    std::string_view s;
    int64_t number = 0;
    if (doc.find_field("id_str").get_string().get(s) == simdjson::SUCCESS) sum += keep(into, s.data(), s.size());
    else sum += keep_miss(into);
    simdjson::ondemand::object user;
    bool has_user = doc.find_field("user").get_object().get(user) == simdjson::SUCCESS;
    if (has_user && user.find_field("screen_name").get_string().get(s) == simdjson::SUCCESS) {
        sum += keep(into, s.data(), s.size());
    } else {
        sum += keep_miss(into);
    }
    if (has_user && user.find_field("followers_count").get_int64().get(number) == simdjson::SUCCESS) {
        sum += keep_integer(into, number);
    } else {
        sum += keep_miss(into);
    }
    bool tag = false;
    simdjson::ondemand::array hashtags;
    if (doc.find_field("entities").find_field("hashtags").get_array().get(hashtags) == simdjson::SUCCESS) {
        for (auto first : hashtags) {
            tag = first.find_field("text").get_string().get(s) == simdjson::SUCCESS;
            break;
        }
    }
    sum += tag ? keep(into, s.data(), s.size()) : keep_miss(into);
    if (doc.find_field("lang").get_string().get(s) == simdjson::SUCCESS) sum += keep(into, s.data(), s.size());
    else sum += keep_miss(into);
    return sum;
}

} // namespace

struct simdjson_side::state {
    state(const std::string &l, const std::string &d) : lines(l), document(d) {}
    simdjson::padded_string lines;
    simdjson::padded_string document;
    simdjson::ondemand::parser lines_parser;
    simdjson::ondemand::parser document_parser;
};

simdjson_side::simdjson_side(const std::string &lines, const std::string &document)
    : state_(new state(lines, document)) {}

simdjson_side::~simdjson_side() = default;

uint64_t simdjson_side::read_lines(answers *into) {
    simdjson::ondemand::document_stream stream;
    if (state_->lines_parser.iterate_many(state_->lines).get(stream) != simdjson::SUCCESS) return 0;
    uint64_t sum = 0;
    for (auto doc : stream) {
        simdjson::ondemand::document_reference record;
        if (std::move(doc).get(record) != simdjson::SUCCESS) continue;
        sum += read_record(record, into);
    }
    return sum;
}

uint64_t simdjson_side::read_document(const field *fields, size_t count, answers *into) {
    simdjson::ondemand::document doc;
    if (state_->document_parser.iterate(state_->document).get(doc) != simdjson::SUCCESS) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < count; i++) {
        std::string_view s;
        int64_t number;
        if (fields[i].integer && doc.at_pointer(fields[i].pointer).get_int64().get(number) == simdjson::SUCCESS) {
            sum += keep_integer(into, number);
        } else if (!fields[i].integer && doc.at_pointer(fields[i].pointer).get_string().get(s) == simdjson::SUCCESS) {
            sum += keep(into, s.data(), s.size());
        } else {
            sum += keep_miss(into);
        }
    }
    return sum;
}

// The namespace On Demand was compiled in names its kernel; the library's
// own builtin_implementation() answers for the library's compilation.
#define QOR_TEXT_OF(name) #name
#define QOR_NAME_OF(name) QOR_TEXT_OF(name)
std::string simdjson_side::kernel() const { return QOR_NAME_OF(SIMDJSON_BUILTIN_IMPLEMENTATION); }
