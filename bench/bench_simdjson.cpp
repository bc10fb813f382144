// SPDX-License-Identifier: MIT
// simdjson as a user would run it: the document kept padded, one parser
// reused across calls with its capacity reserved up front. The DOM API
// parses and validates everything; On Demand reads only as far as asked and
// does not validate the rest; the raw minifier only strips whitespace.
#include <simdjson.h>

#include <memory>

#include "bench/bench.h"

namespace {

using simdjson::dom::element;

// Reserves the parser's room for the document; false (benchmark skipped)
// when it cannot.
template <typename Parser>
bool prepare(benchmark::State &state, Parser &parser, const bench_document *document) {
    if (parser.allocate(document->bytes.size()) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson: cannot reserve the parser");
        return false;
    }
    return true;
}

void time_dom_validate(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::dom::parser parser;
    if (!prepare(state, parser, document)) return;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(text).error() == simdjson::SUCCESS);
    count_bytes(state, *document);
}

// The member compactly written, or empty on any error.
std::string dom_get(simdjson::dom::parser &parser, const simdjson::padded_string &text, const std::string &key) {
    element value;
    if (parser.parse(text)[key].get(value) != simdjson::SUCCESS) return {};
    return simdjson::minify(value);
}

void time_dom_get(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::dom::parser parser;
    if (!prepare(state, parser, document)) return;
    if (dom_get(parser, text, document->last_key).empty()) {
        state.SkipWithError("simdjson: last key not found");
        return;
    }
    for (auto _ : state) {
        std::string value = dom_get(parser, text, document->last_key);
        benchmark::DoNotOptimize(value.data());
    }
    count_bytes(state, *document);
}

// The member's raw bytes, compactly written into a new buffer; its length,
// or 0 on any error.
size_t ondemand_get(simdjson::ondemand::parser &parser, simdjson::padded_string &text, const std::string &key,
                    std::unique_ptr<char[]> &out) {
    simdjson::ondemand::document doc;
    simdjson::ondemand::value value;
    std::string_view raw;
    if (parser.iterate(text).get(doc) != simdjson::SUCCESS) return 0;
    if (doc.find_field(key).get(value) != simdjson::SUCCESS) return 0;
    if (simdjson::to_json_string(value).get(raw) != simdjson::SUCCESS) return 0;
    out.reset(new char[raw.size()]);
    size_t written = 0;
    if (simdjson::minify(raw.data(), raw.size(), out.get(), written) != simdjson::SUCCESS) return 0;
    return written;
}

void time_ondemand_get(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::ondemand::parser parser;
    if (!prepare(state, parser, document)) return;
    std::unique_ptr<char[]> out;
    if (ondemand_get(parser, text, document->last_key, out) == 0) {
        state.SkipWithError("simdjson ondemand: last key not found");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<char[]> value;
        benchmark::DoNotOptimize(ondemand_get(parser, text, document->last_key, value));
        benchmark::DoNotOptimize(value.get());
    }
    count_bytes(state, *document);
}

void time_dom_get_number(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::dom::parser parser;
    if (!prepare(state, parser, document)) return;
    for (auto _ : state) {
        int64_t number = 0;
        if (parser.parse(text)[document->number_key].get_int64().get(number) != simdjson::SUCCESS) number = 0;
        benchmark::DoNotOptimize(number);
    }
    count_bytes(state, *document);
}

void time_ondemand_get_number(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::ondemand::parser parser;
    if (!prepare(state, parser, document)) return;
    for (auto _ : state) {
        int64_t number = 0;
        simdjson::ondemand::document doc;
        if (parser.iterate(text).get(doc) != simdjson::SUCCESS ||
            doc.find_field(document->number_key).get_int64().get(number) != simdjson::SUCCESS) {
            number = 0;
        }
        benchmark::DoNotOptimize(number);
    }
    count_bytes(state, *document);
}

void time_dom_stringify(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::dom::parser parser;
    if (!prepare(state, parser, document)) return;
    for (auto _ : state) {
        element root;
        std::string compact;
        if (parser.parse(text).get(root) == simdjson::SUCCESS) compact = simdjson::minify(root);
        benchmark::DoNotOptimize(compact.data());
    }
    count_bytes(state, *document);
}

void time_raw_minify(benchmark::State &state, const bench_document *document) {
    const std::string &text = document->bytes;
    for (auto _ : state) {
        std::unique_ptr<char[]> compact(new char[text.size()]);
        size_t written = 0;
        benchmark::DoNotOptimize(simdjson::minify(text.data(), text.size(), compact.get(), written));
        benchmark::DoNotOptimize(compact.get());
    }
    count_bytes(state, *document);
}

void time_dom_type(benchmark::State &state, const bench_document *document) {
    simdjson::padded_string text(document->bytes);
    simdjson::dom::parser parser;
    if (!prepare(state, parser, document)) return;
    for (auto _ : state) {
        element root;
        auto kind = simdjson::dom::element_type::NULL_VALUE;
        if (parser.parse(text).get(root) == simdjson::SUCCESS) kind = root.type();
        benchmark::DoNotOptimize(kind);
    }
    count_bytes(state, *document);
}

} // namespace

std::vector<bench_entry> simdjson_entries(void) {
    return {
        {OP_VALIDATE, "simdjson", time_dom_validate},
        {OP_GET, "simdjson", time_dom_get},
        {OP_GET, "simdjson-ondemand", time_ondemand_get},
        {OP_GET_NUMBER, "simdjson", time_dom_get_number},
        {OP_GET_NUMBER, "simdjson-ondemand", time_ondemand_get_number},
        {OP_STRINGIFY, "simdjson", time_dom_stringify},
        {OP_STRINGIFY, "simdjson-minify", time_raw_minify},
        {OP_TYPE, "simdjson", time_dom_type},
    };
}
