// SPDX-License-Identifier: MIT
// Paths (JSON Pointer) and several paths from one read, in both readings,
// on every block kernel: the answer for a path is the chain of single steps,
// qor_json_get for a key and qor_json_array_get for an index on the previous
// answer (lenient), or the plain parser's (standard); one read of many paths
// answers what reads of each alone answer. Also the lenient reading's note of
// what the standard one reads otherwise.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/engine.h"
#include "json/host.h"
#include "json/reference/standard.h"
#include "support.h"

namespace {

// A record over bytes that outlive it: never over a temporary.
rt_string view_of(const std::string &bytes) {
    return {const_cast<char *>(bytes.data()), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size())};
}
rt_string view_of(const std::string &&) = delete;

// A path as a JSON Pointer parses it. The steps point into `keys`, whose
// bytes stay where they are when the path moves.
struct pointer_path {
    std::vector<json_step> steps;
    std::vector<char> keys;
    int64_t count = -1;
    explicit pointer_path(const std::string &pointer) : steps(pointer.size() + 1), keys(pointer.size() + 1) {
        count = json_pointer_steps(pointer.data(), static_cast<int64_t>(pointer.size()), steps.data(), keys.data());
    }
    json_path path() const { return {steps.data(), count}; }
};

// Finds every pointer in one read; the compact text of each answer, "-" for a miss.
std::vector<std::string> find_all(const std::string &text, json_reader *reader, const std::vector<std::string> &pointers) {
    std::vector<pointer_path> parsed;
    for (const std::string &p : pointers) parsed.emplace_back(p);
    std::vector<json_path> paths;
    for (const pointer_path &p : parsed) paths.push_back(p.path());
    json_paths *compiled = json_paths_new(paths.data(), static_cast<int64_t>(paths.size()));
    std::vector<int64_t> found(paths.size());
    rt_string record = view_of(text);
    int64_t outcome = json_find(&record, reader, compiled, found.data());
    json_paths_free(compiled);
    std::vector<std::string> answers;
    for (int64_t pos : found) answers.push_back(pos < 0 ? "-" : take(json_value_text(&record, reader, pos)));
    if (outcome != 0) answers.push_back("outcome " + std::to_string(outcome));
    return answers;
}

std::string find_one(const std::string &text, json_reader *reader, const std::string &pointer) {
    return find_all(text, reader, {pointer})[0];
}

// Where the value of `pointer` starts, read no further.
int64_t find_only(const std::string &text, json_reader *reader, const std::string &pointer) {
    pointer_path p(pointer);
    json_path path = p.path();
    json_paths *compiled = json_paths_new(&path, 1);
    rt_string record = view_of(text);
    int64_t found = MISS;
    json_find(&record, reader, compiled, &found);
    json_paths_free(compiled);
    return found;
}

// The lenient definition: single exported steps, each on the previous answer.
std::string lenient_chain(const std::string &text, const std::string &pointer) {
    pointer_path p(pointer);
    std::string value = text;
    if (p.count == 0) return take(qor_json_stringify(text_record(value).get()));
    for (int64_t s = 0; s < p.count; s++) {
        const json_step &step = p.steps[static_cast<size_t>(s)];
        text_record current(value);
        std::string kind = take(qor_json_type(current.get()));
        if (kind == "object") {
            rt_string key{const_cast<char *>(step.key), step.key_len, step.key_len};
            value = take(qor_json_get(current.get(), &key));
        } else if (kind == "array" && step.index >= 0 && step.index <= INT32_MAX) {
            value = take(qor_json_array_get(current.get(), static_cast<int32_t>(step.index)));
        } else {
            value = "";
        }
        if (value.empty()) return "-";
    }
    return value;
}

std::string standard_chain(const std::string &text, const std::string &pointer) {
    pointer_path p(pointer);
    json_text t{reinterpret_cast<const unsigned char *>(text.data()), static_cast<int64_t>(text.size())};
    standard_document doc = standard_parse(t);
    int64_t at = standard_follow(doc, p.steps.data(), p.count);
    return at < 0 ? "-" : standard_compact(t, doc.values[static_cast<size_t>(at)]);
}

TEST(Pointer, Steps) {
    struct parsed {
        const char *pointer;
        std::vector<std::pair<std::string, int64_t>> steps; // key, index
    };
    const parsed cases[] = {
        {"", {}},
        {"/", {{"", -1}}},
        {"/a~1b/0", {{"a/b", -1}, {"0", 0}}},
        {"/~0~1/~01", {{"~/", -1}, {"~1", -1}}},
        {"/01/-/10", {{"01", -1}, {"-", -1}, {"10", 10}}},
        {"/9223372036854775807", {{"9223372036854775807", INT64_MAX}}},
        {"/9223372036854775808", {{"9223372036854775808", -1}}},
        {"/99999999999999999999999", {{"99999999999999999999999", -1}}},
        {"/a//b/", {{"a", -1}, {"", -1}, {"b", -1}, {"", -1}}},
        {"/ é/\"", {{" \xc3\xa9", -1}, {"\"", -1}}},
    };
    for (const parsed &c : cases) {
        pointer_path p(c.pointer);
        ASSERT_EQ(p.count, static_cast<int64_t>(c.steps.size())) << c.pointer;
        for (size_t i = 0; i < c.steps.size(); i++) {
            EXPECT_EQ(std::string(p.steps[i].key, static_cast<size_t>(p.steps[i].key_len)), c.steps[i].first) << c.pointer;
            EXPECT_EQ(p.steps[i].index, c.steps[i].second) << c.pointer;
        }
    }
    for (const char *malformed : {"a", "a/b", "/~", "/~2", "/a~", "#/a"}) EXPECT_EQ(pointer_path(malformed).count, -1) << malformed;
}

TEST(Paths, AnswersAsInBothReadings) {
    struct answer {
        const char *text;
        const char *pointer;
        const char *lenient;
        const char *standard;
    };
    const answer cases[] = {
        {"{\"a\":{\"b\":[10,{\"c\":\"x\"}]}}", "/a/b/1/c", "\"x\"", "\"x\""},
        {"{\"a\":{\"b\":[10,{\"c\":\"x\"}]}}", "/a/b/2", "-", "-"},
        {"{\"a\":{\"b\":[10,{\"c\":\"x\"}]}}", "/a/b/01", "-", "-"},
        {"{\"a\":{\"b\":[10,{\"c\":\"x\"}]}}", "/a/b/-", "-", "-"},
        {"{\"a\":{\"b\":[10,{\"c\":\"x\"}]}}", "/a/b/99999999999999999999", "-", "-"},
        {"{\"a\":{\"0\":true}}", "/a/0", "true", "true"},
        {"{\"a\":1,\"a\":{\"b\":2}}", "/a/b", "-", "-"},       // the first member decides
        {"{\"a\":\"s\"}", "/a/0", "-", "-"},                    // through a scalar
        {"{\"a\":[]}", "/a/0", "-", "-"},
        {"{\"a\":{}}", "/a/", "-", "-"},
        {"{\"\":{\"\":5}}", "//", "5", "5"},
        {"{\"a/b\":{\"~\":1}}", "/a~1b/~0", "1", "1"},
        {" [ 1 , [ 2 , 3 ] ] ", "/1/1", "3", "3"},
        {" [ 1 , [ 2 , 3 ] ] ", "", "[1,[2,3]]", "[1,[2,3]]"},
        {"{\"a\":[1.5,2]}", "/a/1", "-", "2"},                  // the lenient '.' closes the array
        {"{\"x\":1.5,\"y\":2}", "/y", "-", "2"},
        {"{\"n\":\"\\u00e9\"}", "/n", "\"u00e9\"", "\"\\u00e9\""},
        // Keys: raw bytes at the top, the compact form below (lenient); the
        // decoded value (standard).
        {"{\"a\\u0062\":1}", "/a\\u0062", "1", "-"},
        {"{\"a\\u0062\":1}", "/ab", "-", "1"},
        {"{\"x\":{\"a\\u0062\":1}}", "/x/au0062", "1", "-"},
        {"{\"x\":{\"a\\u0062\":1}}", "/x/ab", "-", "1"},
        {"{\"x\":{\"a\\tb\":1}}", "/x/a\\tb", "1", "-"},
        {"{\"x\":{\"a\\\"b\":1}}", "/x/a\"b", "-", "1"},
        {"{\"a\":1}x", "/a", "1", "-"},                          // not JSON: no answers
        {"[1,2,3]", "/0", "1", "1"},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const answer &c : cases) {
            json_reader lenient{JSON_LENIENT, 0}, standard{JSON_STANDARD, 0};
            EXPECT_EQ(find_one(c.text, &lenient, c.pointer), c.lenient) << c.text << " " << c.pointer << " " << block_kernel_name(k);
            EXPECT_EQ(find_one(c.text, &standard, c.pointer), c.standard)
                << c.text << " " << c.pointer << " " << block_kernel_name(k);
            EXPECT_EQ(lenient_chain(c.text, c.pointer), c.lenient) << c.text << " " << c.pointer;
            EXPECT_EQ(standard_chain(c.text, c.pointer), c.standard) << c.text << " " << c.pointer;
        }
    }
    use_block_kernel(-1);
}

// A random nested document with keys shared across levels, in the lenient
// reading's odd forms now and then.
void random_document(std::mt19937_64 &rng, int depth, bool odd, std::string &out) {
    static const char *const scalars[] = {"0", "-7", "12", "true", "false", "null", "\"s\"", "\"t\\\"u\"", "\"\\u00e9\""};
    static const char *const odd_scalars[] = {"1.5", "007", "trux", "\"a\tb\"", "-", "1e5"};
    static const char *const keys[] = {"a", "b", "0", "1", "", "a\\u0062", "a\\\"b", "~", "x/y"};
    unsigned kind = depth > 4 ? 2 : static_cast<unsigned>(rng() % 3);
    if (kind == 2) {
        if (odd && rng() % 6 == 0) out += odd_scalars[rng() % (sizeof odd_scalars / sizeof odd_scalars[0])];
        else out += scalars[rng() % (sizeof scalars / sizeof scalars[0])];
        return;
    }
    int items = static_cast<int>(rng() % 5);
    out += kind == 0 ? "[" : "{";
    for (int i = 0; i < items; i++) {
        if (i) out += rng() % 4 == 0 ? " , " : ",";
        if (kind == 1) out += std::string("\"") + keys[rng() % (sizeof keys / sizeof keys[0])] + "\":";
        random_document(rng, depth + 1, odd, out);
    }
    out += kind == 0 ? "]" : "}";
}

std::string random_pointer(std::mt19937_64 &rng) {
    static const char *const tokens[] = {"a", "b", "0", "1", "2", "", "ab", "a\\u0062", "au0062", "a\\\"b", "~0", "x~1y", "01"};
    std::string pointer;
    int steps = static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; i++) pointer += std::string("/") + tokens[rng() % (sizeof tokens / sizeof tokens[0])];
    return pointer;
}

TEST(Paths, OneReadAnswersTheChainOfSingleSteps) {
    std::mt19937_64 rng(2026);
    int failures = 0;
    for (int i = 0; i < 3000; i++) {
        std::string text;
        random_document(rng, 0, i % 2 == 0, text);
        std::vector<std::string> pointers;
        for (int n = 0; n < 6; n++) pointers.push_back(random_pointer(rng));
        std::vector<std::string> lenient_expected, standard_expected;
        for (const std::string &p : pointers) {
            lenient_expected.push_back(lenient_chain(text, p));
            standard_expected.push_back(standard_chain(text, p));
        }
        for (int k = 0; k < block_kernel_count(); k++) {
            use_block_kernel(k);
            json_reader lenient{JSON_LENIENT, 0}, standard{JSON_STANDARD, 0};
            std::vector<std::string> lenient_got = find_all(text, &lenient, pointers);
            std::vector<std::string> standard_got = find_all(text, &standard, pointers);
            if (standard_got.size() > pointers.size()) standard_got.pop_back(); // not JSON: every answer a miss
            if (lenient_got != lenient_expected || standard_got != standard_expected) {
                if (failures++ < 10) {
                    std::string which;
                    for (size_t n = 0; n < pointers.size(); n++) {
                        which += " [" + pointers[n] + ": " + lenient_got[n] + " / " + lenient_expected[n] + " ; " +
                                 standard_got[n] + " / " + standard_expected[n] + "]";
                    }
                    ADD_FAILURE() << block_kernel_name(k) << " kernel, «" << text << "»" << which;
                }
            }
        }
    }
    use_block_kernel(-1);
    EXPECT_EQ(failures, 0);
}

// A key step and a step that is both key and index name the same member of
// an object: each gets it, and their children step into it alike.
TEST(Paths, StepsThatNameTheSameMember) {
    const json_step key_only{"0", 1, -1}, both{"0", 1, 0}, a{"a", 1, -1}, b{"b", 1, -1};
    const json_step first[] = {key_only, a}, second[] = {both, b}, third[] = {both};
    const json_path paths[] = {{&key_only, 1}, {&both, 1}, {first, 2}, {second, 2}, {third, 1}};
    json_paths *compiled = json_paths_new(paths, 5);
    struct answer {
        const char *text;
        const char *answers[5];
    };
    const answer cases[] = {
        {"{\"0\":{\"a\":1,\"b\":2}}", {"{\"a\":1,\"b\":2}", "{\"a\":1,\"b\":2}", "1", "2", "{\"a\":1,\"b\":2}"}},
        {"[{\"a\":1,\"b\":2}]", {"-", "{\"a\":1,\"b\":2}", "-", "2", "{\"a\":1,\"b\":2}"}},
        {"{\"0\":\"x\",\"0\":{\"b\":2}}", {"\"x\"", "\"x\"", "-", "-", "\"x\""}},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const answer &c : cases) {
            for (json_reading reading : {JSON_LENIENT, JSON_STANDARD}) {
                json_reader reader{reading, 0};
                const std::string bytes = c.text;
                rt_string text = view_of(bytes);
                int64_t found[5];
                ASSERT_EQ(json_find(&text, &reader, compiled, found), 0);
                for (int i = 0; i < 5; i++) {
                    std::string got = found[i] < 0 ? "-" : take(json_value_text(&text, &reader, found[i]));
                    EXPECT_EQ(got, c.answers[i]) << c.text << " path " << i << " " << block_kernel_name(k);
                }
            }
        }
    }
    use_block_kernel(-1);
    json_paths_free(compiled);
}

TEST(Paths, MissesAreNeverOverflows) {
    const std::string text = "[[1],{\"a\":[true]}]";
    json_reader reader{JSON_LENIENT, 0};
    for (const char *pointer : {"/0/0/0", "/2", "/1/a/1", "/1/b", "/9223372036854775807", "/9223372036854775808",
                                "/1/a/0/x", "/0/-1"}) {
        EXPECT_EQ(find_one(text, &reader, pointer), "-") << pointer;
    }
    EXPECT_EQ(find_one(text, &reader, "/1/a/0"), "true");
}

TEST(Paths, TheLenientReadingNotesWhatTheStandardOneReadsOtherwise) {
    struct noted {
        const char *text;
        const char *pointer;
        int64_t read_otherwise;
    };
    const noted cases[] = {
        {"{\"a\":1,\"b\":2}", "/a", 0},
        {"{\"a\":1,\"b\":1.5}", "/a", 0},   // the fraction comes after the answer
        {"{\"b\":1.5,\"a\":1}", "/a", 1},
        {"{\"a\":1.5}", "/a", 1},           // the answer itself
        {"{\"a\":007}", "/a", 1},
        {"{\"a\":-0}", "/a", 1},
        {"{\"a\":trux}", "/a", 1},
        {"{\"a\":12345678901234567890}", "/a", 1},
        {"{\"a\":\"\\u00e9\"}", "/a", 0},   // found, not yet read
        {"{\"x\":\"\\u00e9\",\"a\":1}", "/a", 1},
        {"{\"x\":\"\\/\\n\",\"a\":1}", "/a", 0},
        {"{\"a\\u0062\":1,\"a\":1}", "/a", 1}, // an escape read otherwise, wherever it stands
        {"{\"a\\\"b\":1,\"x\":1}", "/a\"b", 1}, // a key compared raw, decoded otherwise
        {"{\"a\\\"b\":1,\"x\":1}", "/x", 0},  // a key with an escape that no step matches either way
        {"{\"x\":\"a\tb\",\"a\":1}", "/a", 1},
        {"{\"x\":\"\xc3\",\"a\":1}", "/a", 1},
        {"{\"x\":\"\xc3\xa9\",\"a\":1}", "/a", 0},
        {"[1,2,[3]]", "/2/0", 0},
        {"[1,2 3]", "/1", 0},
        {"[1,2 3]", "/2", 1},
        {"{\"a\":[1,2],}", "", 0},
        {"[1,]", "/5", 1},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const noted &c : cases) {
            json_reader reader{JSON_LENIENT, 0};
            find_only(c.text, &reader, c.pointer);
            EXPECT_EQ(reader.read_otherwise, c.read_otherwise) << c.text << " " << c.pointer << " " << block_kernel_name(k);
        }
    }
    use_block_kernel(-1);
}

// What a value's readers note, and validate, which reads the whole text.
TEST(Paths, ReadingAValueNotesWhatItHolds) {
    struct noted {
        const char *text;
        int64_t otherwise_text, otherwise_string, otherwise_validate;
    };
    const noted cases[] = {
        {"[1,2]", 0, 0, 0},         {"[1.5]", 1, 0, 1},        {"\"x\"", 0, 0, 0},     {"\"\\u00e9\"", 1, 1, 1},
        {"\"\\/\\n\"", 0, 0, 0},  {"\"a\tb\"", 1, 1, 1},     {" ", 1, 0, 1},         {"{\"a\":1} x", 0, 0, 1},
        {"[trux]", 1, 0, 1},        {"-0", 1, 0, 1},           {"[\"\\b\"]", 1, 0, 1},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const noted &c : cases) {
            const std::string bytes = c.text;
            rt_string text = view_of(bytes);
            int64_t root = find_non_ws(reinterpret_cast<const unsigned char *>(c.text), text.len, 0);
            json_reader as_text{JSON_LENIENT, 0}, as_string{JSON_LENIENT, 0}, as_validate{JSON_LENIENT, 0};
            take(json_value_text(&text, &as_text, root));
            take(json_value_string(&text, &as_string, root));
            json_validate(&text, &as_validate);
            EXPECT_EQ(as_text.read_otherwise, c.otherwise_text) << c.text << " " << block_kernel_name(k);
            EXPECT_EQ(as_string.read_otherwise, c.otherwise_string) << c.text << " " << block_kernel_name(k);
            EXPECT_EQ(as_validate.read_otherwise, c.otherwise_validate) << c.text << " " << block_kernel_name(k);
        }
    }
    use_block_kernel(-1);
}

} // namespace

namespace {

// A place outside the text reads nothing and gives each entry's miss; the
// text's length is the null at the end in the lenient reading only.
TEST(HostEntries, PlacesOutsideTheTextAreMisses) {
    const std::string texts[] = {"[1,2]", "\"abc\"", "7", "", "{\"a\":{\"b\":[true]}}"};
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const std::string &bytes : texts) {
            exact_text exact(bytes);
            const rt_string *text = exact.get();
            int64_t len = text->len;
            for (int64_t pos : {int64_t{JSON_MISS}, int64_t{-2}, INT64_MIN, len, len + 1, len + 4, INT64_MAX - 1, INT64_MAX}) {
                std::string where = printable(bytes) + " at " + std::to_string(pos) + ", " + block_kernel_name(k);
                bool at_end = pos == len;
                EXPECT_EQ(json_kind_at(text, pos), at_end ? int64_t{KIND_NULL} : int64_t{JSON_MISS}) << where;
                EXPECT_EQ(json_value_integer(text, pos), 0) << where;
                for (json_reading reading : {JSON_LENIENT, JSON_STANDARD}) {
                    bool null_at_end = at_end && reading == JSON_LENIENT;
                    json_reader reader{reading, 0};
                    EXPECT_EQ(json_value_end(text, &reader, pos), null_at_end ? len : int64_t{JSON_MISS}) << where;
                    EXPECT_EQ(take(json_value_text(text, &reader, pos)), null_at_end ? "null" : "") << where;
                    EXPECT_EQ(take(json_value_string(text, &reader, pos)), "") << where;
                    EXPECT_EQ(json_value_items(text, &reader, pos), -1) << where;
                }
            }
        }
    }
    use_block_kernel(-1);
}

} // namespace
