// SPDX-License-Identifier: MIT
// qor-paths: what a path costs against a top-level get that reads as far,
// and several paths from one read against one get, through the hosts'
// entries as the command and the Python extension call them. Times per
// call, the fastest of many rounds, the two sides alternating.
//  - depth: the value at /m/a/b against the value of a top-level key that
//    starts at the same byte of a text made alike around it;
//  - five: the five fields of a tweet in one read (two nested, one into an
//    array) against one get of its last member, which reads the whole tweet.
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "json/host.h"

namespace {

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

rt_string record_of(const std::string &bytes) {
    auto size = static_cast<int64_t>(bytes.size());
    return {const_cast<char *>(bytes.data()), size, size};
}

// Paths from JSON Pointers, kept with their keys.
struct pointers {
    std::vector<std::vector<json_step>> steps;
    std::vector<std::string> keys;
    std::vector<json_path> paths;
    json_paths *compiled = nullptr;

    explicit pointers(const std::vector<std::string> &given) : steps(given.size()), keys(given) {
        for (size_t i = 0; i < given.size(); i++) {
            steps[i].resize(given[i].size() + 1);
            int64_t count = json_pointer_steps(given[i].data(), static_cast<int64_t>(given[i].size()),
                                               steps[i].data(), keys[i].data());
            paths.push_back({steps[i].data(), count});
        }
        compiled = json_paths_new(paths.data(), static_cast<int64_t>(paths.size()));
    }
    ~pointers() { json_paths_free(compiled); }
};

// One read of `p` and the compact text of every value found: what
// `qor-json fields` and `qor_json.pick` do with a text. Gives the bytes
// written, so that nothing is optimised away.
int64_t read_paths(const rt_string *text, json_reading reading, const pointers &p) {
    json_reader reader{reading, 0};
    std::vector<int64_t> found(p.paths.size());
    if (json_find(text, &reader, p.compiled, found.data()) != 0) return 0;
    int64_t written = 0;
    for (int64_t at : found) {
        if (at < 0) continue;
        rt_string *value = json_value_text(text, &reader, at);
        written += value->len;
        qor_ffi_free_string(value);
    }
    return written;
}

// The fastest per-call time of each side over the texts, alternating.
template <typename A, typename B> void compare(const char *what, size_t calls, A a, B b) {
    double best_a = 1e300, best_b = 1e300;
    int64_t sink = 0;
    for (int round = 0; round < 40; round++) {
        double start = now_ns();
        for (size_t i = 0; i < calls; i++) sink += a(i);
        best_a = std::min(best_a, (now_ns() - start) / static_cast<double>(calls));
        start = now_ns();
        for (size_t i = 0; i < calls; i++) sink += b(i);
        best_b = std::min(best_b, (now_ns() - start) / static_cast<double>(calls));
    }
    std::printf("| %s | %.0f ns | %.0f ns | %.2f |%s\n", what, best_a, best_b, best_a / best_b, sink < 0 ? " " : "");
}

// A text of `members` top-level members of nested filler, then `tail`.
std::string nested_filler(int members, const std::string &tail) {
    std::string text = "{";
    for (int i = 0; i < members; i++) {
        text += "\"f" + std::to_string(i) + "\":{\"id\":" + std::to_string(1000 + i) +
                ",\"tags\":[\"x\",\"y\"],\"on\":true,\"name\":\"filler " + std::to_string(i) + "\"},";
    }
    return text + tail + "}";
}

} // namespace

int main() {
    std::printf("| what | paths | get | paths ÷ get |\n|---|---:|---:|---:|\n");
    for (json_reading reading : {JSON_LENIENT, JSON_STANDARD}) {
        const char *name = reading == JSON_STANDARD ? "standard" : "lenient";
        // The value 12345 at the same byte in both texts: the path's steps
        // and the top-level key take the same room before it.
        std::string deep = nested_filler(200, "\"m\":{\"a\":{\"b\":12345}}");
        std::string flat = nested_filler(200, "\"m_a_b______\":12345");
        if (deep.find("12345") != flat.find("12345")) {
            std::fprintf(stderr, "qor-paths: the two texts are not aligned\n");
            return 1;
        }
        rt_string deep_text = record_of(deep), flat_text = record_of(flat);
        pointers path({"/m/a/b"}), key({"/m_a_b______"});
        std::string label = std::string("depth 3 against a top-level key, ") + name;
        compare(label.c_str(), 2000, [&](size_t) { return read_paths(&deep_text, reading, path); },
                [&](size_t) { return read_paths(&flat_text, reading, key); });
    }
    // The tweets of the corpus, one text each.
    std::vector<bench_document> corpus = corpus_documents();
    std::vector<std::string> tweets;
    {
        rt_string twitter = record_of(corpus[0].bytes);
        json_reader reader{JSON_STANDARD, 0};
        pointers statuses({"/statuses"});
        int64_t found = -1;
        json_find(&twitter, &reader, statuses.compiled, &found);
        for (int i = 0;; i++) {
            pointers element({"/statuses/" + std::to_string(i)});
            int64_t at = -1;
            json_find(&twitter, &reader, element.compiled, &at);
            if (at < 0) break;
            int64_t end = json_value_end(&twitter, &reader, at);
            tweets.push_back(corpus[0].bytes.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)));
        }
    }
    pointers five({"/id", "/user/screen_name", "/user/followers_count", "/entities/hashtags/0/text", "/lang"});
    pointers last({"/lang"});
    for (json_reading reading : {JSON_LENIENT, JSON_STANDARD}) {
        std::string label =
            std::string("five fields of a tweet against get of its last member, ") +
            (reading == JSON_STANDARD ? "standard" : "lenient");
        compare(label.c_str(), tweets.size(),
                [&](size_t i) {
                    rt_string t = record_of(tweets[i]);
                    return read_paths(&t, reading, five);
                },
                [&](size_t i) {
                    rt_string t = record_of(tweets[i]);
                    return read_paths(&t, reading, last);
                });
    }
    return 0;
}
