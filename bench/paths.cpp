// SPDX-License-Identifier: MIT
// qor-paths: what a path costs against a top-level get that reads as far,
// and several paths from one read against one get, through the C API
// (qorj.h) as the command and the Python extension call it. Times per
// call, the fastest of many rounds, the two sides alternating.
//  - depth: the value at /m/a/b against the value of a top-level key that
//    starts at the same byte of a text made alike around it;
//  - five: the five fields of a tweet in one read (two nested, one into an
//    array) against one get of its last member, which reads the whole tweet.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "qorj.h"

namespace {

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Paths compiled from JSON Pointers.
struct pointers {
    qorj_paths *compiled = nullptr;
    size_t count;

    explicit pointers(const std::vector<std::string> &given) : count(given.size()) {
        std::vector<const char *> starts;
        std::vector<size_t> lengths;
        for (const std::string &p : given) {
            starts.push_back(p.data());
            lengths.push_back(p.size());
        }
        if (qorj_paths_new(starts.data(), lengths.data(), count, &compiled, nullptr) != QORJ_OK) {
            std::fprintf(stderr, "qor-paths: the pointers do not compile\n");
            std::exit(2);
        }
    }
    pointers(const pointers &) = delete;
    pointers &operator=(const pointers &) = delete;
    ~pointers() { qorj_paths_free(compiled); }
};

// One read of `p` and the compact text of every value found, each in a new
// buffer: what `qor-json fields` and `qor_json.pick` do with a text. Gives
// the bytes written, so that nothing is optimised away.
int64_t read_paths(const std::string &text, qorj_reading reading, const pointers &p) {
    qorj_reader reader{reading, {}, 0};
    std::vector<qorj_value> found(p.count);
    if (qorj_find(text.data(), text.size(), &reader, p.compiled, found.data()) != QORJ_OK) return 0;
    int64_t written = 0;
    for (const qorj_value &v : found) {
        if (!v.found) continue;
        char *compact = nullptr;
        size_t length = 0;
        qorj_minify_alloc(text.data() + v.offset, v.length, &reader, &compact, &length);
        written += static_cast<int64_t>(length);
        qorj_free(compact);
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
    for (qorj_reading reading : {QORJ_LENIENT, QORJ_STANDARD}) {
        const char *name = reading == QORJ_STANDARD ? "standard" : "lenient";
        // The value 12345 at the same byte in both texts: the path's steps
        // and the top-level key take the same room before it.
        std::string deep = nested_filler(200, "\"m\":{\"a\":{\"b\":12345}}");
        std::string flat = nested_filler(200, "\"m_a_b______\":12345");
        if (deep.find("12345") != flat.find("12345")) {
            std::fprintf(stderr, "qor-paths: the two texts are not aligned\n");
            return 1;
        }
        pointers path({"/m/a/b"}), key({"/m_a_b______"});
        std::string label = std::string("depth 3 against a top-level key, ") + name;
        compare(label.c_str(), 2000, [&](size_t) { return read_paths(deep, reading, path); },
                [&](size_t) { return read_paths(flat, reading, key); });
    }
    // The tweets of the corpus, one text each.
    std::vector<bench_document> corpus = corpus_documents();
    std::vector<std::string> tweets;
    {
        const std::string &twitter = corpus[0].bytes;
        const qorj_step statuses{"statuses", 8, -1};
        qorj_value found;
        qorj_cursor cursor;
        if (qorj_find_path(twitter.data(), twitter.size(), nullptr, &statuses, 1, &found) != QORJ_OK || !found.found ||
            qorj_cursor_start(&cursor, twitter.data() + found.offset, found.length, nullptr) != QORJ_OK) {
            std::fprintf(stderr, "qor-paths: twitter.json has no statuses\n");
            return 1;
        }
        qorj_value tweet;
        while (qorj_cursor_next(&cursor, nullptr, &tweet) == QORJ_OK && tweet.found) {
            tweets.push_back(twitter.substr(found.offset + tweet.offset, tweet.length));
        }
    }
    pointers five({"/id", "/user/screen_name", "/user/followers_count", "/entities/hashtags/0/text", "/lang"});
    pointers last({"/lang"});
    for (qorj_reading reading : {QORJ_LENIENT, QORJ_STANDARD}) {
        std::string label =
            std::string("five fields of a tweet against get of its last member, ") +
            (reading == QORJ_STANDARD ? "standard" : "lenient");
        compare(label.c_str(), tweets.size(), [&](size_t i) { return read_paths(tweets[i], reading, five); },
                [&](size_t i) { return read_paths(tweets[i], reading, last); });
    }
    return 0;
}
