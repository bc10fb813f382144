// SPDX-License-Identifier: MIT
// RapidJSON as a user would run it: a new Document parsed from the bytes on
// every call (a full, validating parse), members found with FindMember and
// written compactly with a Writer into a StringBuffer.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "bench/bench.h"

namespace {

void parse(rapidjson::Document &doc, const std::string &bytes) { doc.Parse(bytes.data(), bytes.size()); }

// The member at `key` of a parsed object, or null.
const rapidjson::Value *member(const rapidjson::Document &doc, const std::string &key) {
    if (doc.HasParseError() || !doc.IsObject()) return nullptr;
    auto found = doc.FindMember(rapidjson::StringRef(key.data(), key.size()));
    return found == doc.MemberEnd() ? nullptr : &found->value;
}

void write(rapidjson::StringBuffer &out, const rapidjson::Value &value) {
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    value.Accept(writer);
}

void time_validate(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        rapidjson::Document doc;
        parse(doc, document->bytes);
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    count_bytes(state, *document);
}

void time_get(benchmark::State &state, const bench_document *document) {
    rapidjson::Document probe;
    parse(probe, document->bytes);
    if (member(probe, document->last_key) == nullptr) {
        state.SkipWithError("rapidjson: last key not found");
        return;
    }
    for (auto _ : state) {
        rapidjson::Document doc;
        parse(doc, document->bytes);
        rapidjson::StringBuffer out;
        if (const rapidjson::Value *value = member(doc, document->last_key)) write(out, *value);
        benchmark::DoNotOptimize(out.GetString());
    }
    count_bytes(state, *document);
}

void time_get_number(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        rapidjson::Document doc;
        parse(doc, document->bytes);
        const rapidjson::Value *value = member(doc, document->number_key);
        int64_t number = value != nullptr && value->IsInt64() ? value->GetInt64() : 0;
        benchmark::DoNotOptimize(number);
    }
    count_bytes(state, *document);
}

void time_stringify(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        rapidjson::Document doc;
        parse(doc, document->bytes);
        rapidjson::StringBuffer out;
        if (!doc.HasParseError()) write(out, doc);
        benchmark::DoNotOptimize(out.GetString());
    }
    count_bytes(state, *document);
}

void time_type(benchmark::State &state, const bench_document *document) {
    for (auto _ : state) {
        rapidjson::Document doc;
        parse(doc, document->bytes);
        benchmark::DoNotOptimize(doc.HasParseError() ? rapidjson::kNullType : doc.GetType());
    }
    count_bytes(state, *document);
}

} // namespace

std::vector<bench_entry> rapidjson_entries(void) {
    return {
        {OP_VALIDATE, "rapidjson", time_validate},
        {OP_GET, "rapidjson", time_get},
        {OP_GET_NUMBER, "rapidjson", time_get_number},
        {OP_STRINGIFY, "rapidjson", time_stringify},
        {OP_TYPE, "rapidjson", time_type},
    };
}
