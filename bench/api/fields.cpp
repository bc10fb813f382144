// SPDX-License-Identifier: MIT
// qor-api-fields: five fields from every record of a JSON Lines file of
// tweets, and five JSON Pointers into twitter.json, through the C API
// (qorj_find), against simdjson On Demand (iterate_many with find_field,
// iterate with at_pointer), RapidJSON (parse, then Pointer) and cJSON
// (parse, then the items), and against the engine's own read under qorj_find
// (find_paths of api/api.h). Every side's answers are compared with qorj's first; then
// the sides are timed in turn, round after round, and each side's fastest
// round and its range are printed as MB/s.
//
//   qor-api-fields TWEETS.ndjson TWITTER_JSON [ROUNDS]
//
// The standard reading throughout: each side checks what it reads as its
// library does (qorj and the engine's read the whole of each text).
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "api/api.h"
#include "bench/api/sides.h"
#include "qorj.h"

namespace {

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "qor-api-fields: cannot read %s\n", path);
        exit(2);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ---- qorj ----------------------------------------------------------------------------

struct qorj_side {
    qorj_paths *paths = nullptr;
    const field *fields;

    explicit qorj_side(const field *f) : fields(f) {
        const char *pointers[FIELDS];
        for (size_t i = 0; i < FIELDS; i++) pointers[i] = f[i].pointer;
        if (qorj_paths_new(pointers, nullptr, FIELDS, &paths, nullptr) != QORJ_OK) exit(2);
    }
    ~qorj_side() { qorj_paths_free(paths); }

    // The values found, as spans.
    uint64_t find(const char *text, size_t len) const {
        qorj_value values[FIELDS];
        if (qorj_find(text, len, nullptr, paths, values) != QORJ_OK) return 0;
        uint64_t sum = 0;
        for (const qorj_value &v : values) sum += v.offset + v.length;
        return sum;
    }

    // The same in the lenient reading, which stops at the last answer.
    uint64_t find_lenient(const char *text, size_t len) const {
        qorj_value values[FIELDS];
        qorj_reader reader{QORJ_LENIENT, {}, 0};
        if (qorj_find(text, len, &reader, paths, values) != QORJ_OK) return 0;
        uint64_t sum = 0;
        for (const qorj_value &v : values) sum += v.offset + v.length;
        return sum;
    }

    // The values as C values: strings decoded, integers.
    uint64_t read(const char *text, size_t len, answers *into) const {
        qorj_value values[FIELDS];
        if (qorj_find(text, len, nullptr, paths, values) != QORJ_OK) return 0;
        uint64_t sum = 0;
        for (size_t i = 0; i < FIELDS; i++) {
            const qorj_value &v = values[i];
            if (!v.found) {
                sum += keep_miss(into);
            } else if (fields[i].integer) {
                int64_t number = 0;
                qorj_as_int64(text + v.offset, v.length, nullptr, &number);
                sum += keep_integer(into, number);
            } else {
                char decoded[1024];
                size_t length = 0;
                qorj_as_string(text + v.offset, v.length, nullptr, decoded, sizeof decoded, &length);
                sum += keep(into, decoded, length);
            }
        }
        return sum;
    }
};

// ---- The engine's read under qorj_find ---------------------------------------------------

// The paths compiled by qorj and read by the engine's find_paths: places
// only, no spans, no reader to fill in.
struct engine_side {
    qorj_side compiled;

    explicit engine_side(const field *f) : compiled(f) {}

    uint64_t find(const char *text, size_t len) const {
        json_text t{reinterpret_cast<const unsigned char *>(text), static_cast<int64_t>(len)};
        api_reader reader{true, false};
        int64_t found[FIELDS];
        if (find_paths(t, &reader, engine_paths(compiled.paths), found) != 0) return 0;
        uint64_t sum = 0;
        for (int64_t at : found) sum += static_cast<uint64_t>(at);
        return sum;
    }
};

// ---- The peers ------------------------------------------------------------------------

// RapidJSON: the text parsed into a document, each field got by a Pointer
// made once.
struct rapidjson_side {
    std::vector<rapidjson::Pointer> pointers;
    const field *fields;

    explicit rapidjson_side(const field *f) : fields(f) {
        for (size_t i = 0; i < FIELDS; i++) pointers.emplace_back(f[i].pointer);
    }

    uint64_t read(const char *text, size_t len, answers *into) const {
        rapidjson::Document document;
        document.Parse(text, len);
        if (document.HasParseError()) return 0;
        uint64_t sum = 0;
        for (size_t i = 0; i < FIELDS; i++) {
            const rapidjson::Value *v = pointers[i].Get(document);
            if (v == nullptr) sum += keep_miss(into);
            else if (fields[i].integer) sum += keep_integer(into, v->GetInt64());
            else sum += keep(into, v->GetString(), v->GetStringLength());
        }
        return sum;
    }
};

// cJSON: the text parsed into a tree, each field reached item by item.
struct cjson_side {
    std::vector<std::vector<std::string>> tokens;
    const field *fields;

    explicit cjson_side(const field *f) : fields(f) {
        for (size_t i = 0; i < FIELDS; i++) {
            std::vector<std::string> path;
            std::string pointer = f[i].pointer;
            for (size_t at = 1; at <= pointer.size();) {
                size_t slash = pointer.find('/', at);
                if (slash == std::string::npos) slash = pointer.size();
                path.push_back(pointer.substr(at, slash - at));
                at = slash + 1;
            }
            tokens.push_back(path);
        }
    }

    uint64_t read(const char *text, size_t len, answers *into) const {
        cJSON *root = cJSON_ParseWithLength(text, len);
        if (root == nullptr) return 0;
        uint64_t sum = 0;
        for (size_t i = 0; i < FIELDS; i++) {
            const cJSON *item = root;
            for (const std::string &token : tokens[i]) {
                if (item == nullptr) break;
                item = cJSON_IsArray(item) ? cJSON_GetArrayItem(item, atoi(token.c_str()))
                                           : cJSON_GetObjectItemCaseSensitive(item, token.c_str());
            }
            if (item == nullptr) sum += keep_miss(into);
            else if (fields[i].integer) sum += keep_integer(into, static_cast<int64_t>(item->valuedouble));
            else sum += keep(into, item->valuestring, strlen(item->valuestring));
        }
        cJSON_Delete(root);
        return sum;
    }
};

// ---- Running the sides ------------------------------------------------------------------

struct side {
    const char *name;
    // Reads the whole input once; `into` gets every answer when not null.
    std::function<uint64_t(answers *into)> run;
    std::vector<double> seconds = {};
};

// Each line of the buffer to `read`.
uint64_t each_line(const std::string &buffer, const side_reader &read, answers *into) {
    qorj_lines lines;
    qorj_lines_start(&lines, buffer.data(), buffer.size());
    const char *line;
    size_t len;
    uint64_t sum = 0;
    while (qorj_lines_next(&lines, &line, &len, nullptr)) sum += read(line, len, into);
    return sum;
}

// Compares every side's answers with the first's; false when one differs.
bool same_answers(std::vector<side> &sides) {
    answers expected;
    sides[0].run(&expected);
    bool same = true;
    for (size_t s = 1; s < sides.size(); s++) {
        answers got;
        sides[s].run(&got);
        if (got.empty()) continue; // a side that only finds places gives no values
        size_t differ = 0;
        for (size_t i = 0; i < std::min(got.size(), expected.size()); i++) differ += got[i] != expected[i];
        if (got.size() != expected.size() || differ != 0) {
            fprintf(stderr, "qor-api-fields: %s: %zu answers, %zu of them differ from %s's %zu\n", sides[s].name,
                    got.size(), differ, sides[0].name, expected.size());
            same = false;
        }
    }
    printf("answers compared: %zu values, the same from every side that reads them\n", expected.size());
    return same;
}

void time_sides(std::vector<side> &sides, int rounds, int repeats) {
    volatile uint64_t sink = 0;
    for (int round = 0; round < rounds; round++) {
        for (side &s : sides) {
            double start = now_seconds();
            for (int r = 0; r < repeats; r++) sink = sink + s.run(nullptr);
            s.seconds.push_back((now_seconds() - start) / repeats);
        }
    }
}

// Each side's fastest round and range as MB/s, and how many times as fast
// as it the first side is (its fastest round against the side's).
void print_table(const char *what, std::vector<side> &sides, double bytes) {
    printf("\n%s\n\n| side | MB/s, best | MB/s, range over the rounds | %s, times as fast |\n|---|---:|---:|---:|\n",
           what, sides[0].name);
    double first = *std::min_element(sides[0].seconds.begin(), sides[0].seconds.end());
    for (const side &s : sides) {
        double best = *std::min_element(s.seconds.begin(), s.seconds.end());
        double worst = *std::max_element(s.seconds.begin(), s.seconds.end());
        printf("| %s | %.0f | %.0f to %.0f | %.2f |\n", s.name, bytes / best / 1e6, bytes / worst / 1e6,
               bytes / best / 1e6, best / first);
    }
}

// qorj_find's spans against the engine's places: the C API's cost over the
// read it runs, round by round (each pair timed together).
void print_against_engine(const std::vector<side> &sides, size_t spans, size_t engine) {
    std::vector<double> ratios;
    for (size_t r = 0; r < sides[spans].seconds.size(); r++) {
        ratios.push_back(sides[spans].seconds[r] / sides[engine].seconds[r]);
    }
    std::sort(ratios.begin(), ratios.end());
    printf("\nqorj_find's time over find_paths', round by round: median %.3f, from %.3f to %.3f\n",
           ratios[ratios.size() / 2], ratios.front(), ratios.back());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: qor-api-fields TWEETS.ndjson TWITTER_JSON [ROUNDS]\n");
        return 2;
    }
    const std::string lines = read_file(argv[1]);
    const std::string twitter = read_file(argv[2]);
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    printf("qorj kernel %s; %zu bytes of JSON Lines, %zu of twitter.json; %d rounds\n", qorj_kernel(), lines.size(),
           twitter.size(), rounds);

    // ---- JSON Lines ----
    qorj_side line_qorj(LINE_FIELDS);
    engine_side line_engine(LINE_FIELDS);
    rapidjson_side line_rapidjson(LINE_FIELDS);
    cjson_side line_cjson(LINE_FIELDS);
    simdjson_side simdjson(lines, twitter);
    printf("simdjson On Demand kernel %s\n", simdjson.kernel().c_str());
    std::vector<side> line_sides = {
        {"qorj_find, values read (qorj_as_string, qorj_as_int64)",
         [&](answers *into) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *a) { return line_qorj.read(t, n, a); }, into);
         }},
        {"qorj_find, spans only",
         [&](answers *) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *) { return line_qorj.find(t, n); }, nullptr);
         }},
        {"find_paths (the engine's read under qorj_find), places only",
         [&](answers *) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *) { return line_engine.find(t, n); }, nullptr);
         }},
        {"qorj_validate, no path: the standard reading alone",
         [&](answers *) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *) { return uint64_t{qorj_validate(t, n, nullptr) == 0}; },
                 nullptr);
         }},
        {"qorj_find, spans only, lenient",
         [&](answers *) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *) { return line_qorj.find_lenient(t, n); }, nullptr);
         }},
        {"simdjson On Demand, iterate_many + find_field", [&](answers *into) { return simdjson.read_lines(into); }},
        {"RapidJSON, parse + Pointer",
         [&](answers *into) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *a) { return line_rapidjson.read(t, n, a); }, into);
         }},
        {"cJSON, parse + items",
         [&](answers *into) {
             return each_line(
                 lines, [&](const char *t, size_t n, answers *a) { return line_cjson.read(t, n, a); }, into);
         }},
    };
    bool same = same_answers(line_sides);
    time_sides(line_sides, rounds, 1);
    print_table("Five fields of every record of the JSON Lines file", line_sides, static_cast<double>(lines.size()));
    print_against_engine(line_sides, 1, 2);

    // ---- twitter.json ----
    qorj_side document_qorj(DOCUMENT_FIELDS);
    engine_side document_engine(DOCUMENT_FIELDS);
    rapidjson_side document_rapidjson(DOCUMENT_FIELDS);
    cjson_side document_cjson(DOCUMENT_FIELDS);
    constexpr int REPEATS = 200;
    std::vector<side> document_sides = {
        {"qorj_find, values read (qorj_as_string, qorj_as_int64)",
         [&](answers *into) { return document_qorj.read(twitter.data(), twitter.size(), into); }},
        {"qorj_find, spans only", [&](answers *) { return document_qorj.find(twitter.data(), twitter.size()); }},
        {"find_paths (the engine's read under qorj_find), places only",
         [&](answers *) { return document_engine.find(twitter.data(), twitter.size()); }},
        {"simdjson On Demand, iterate + at_pointer",
         [&](answers *into) { return simdjson.read_document(DOCUMENT_FIELDS, FIELDS, into); }},
        {"RapidJSON, parse + Pointer",
         [&](answers *into) { return document_rapidjson.read(twitter.data(), twitter.size(), into); }},
        {"cJSON, parse + items",
         [&](answers *into) { return document_cjson.read(twitter.data(), twitter.size(), into); }},
    };
    same = same_answers(document_sides) && same;
    time_sides(document_sides, rounds, REPEATS);
    print_table("Five JSON Pointers into twitter.json", document_sides, static_cast<double>(twitter.size()));
    print_against_engine(document_sides, 1, 2);
    return same ? 0 : 1;
}
