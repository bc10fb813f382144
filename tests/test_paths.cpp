// SPDX-License-Identifier: MIT
// Paths (JSON Pointer) and several paths from one read of qorj_find, in
// both readings, on every block kernel: the answer for a path is the chain
// of single steps, qor_json_get for a key and qor_json_array_get for an
// index on the previous answer (lenient), or the plain parser's (standard);
// one read of many paths answers what reads of each alone answer. Also how
// the engine parses a JSON Pointer into steps, and what its reads (api/api.h)
// note of what the standard reading reads otherwise.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/api.h"
#include "api_support.h"
#include "json/reference/standard.h"
#include "support.h"

namespace {

// Finds every pointer in one read of qorj_find; the compact text of each
// answer's span, "-" for a miss, then the status when it is not QORJ_OK.
std::vector<std::string> find_all(const std::string &text, qorj_reading reading,
                                  const std::vector<std::string> &pointers) {
    // The compiled paths and the bytes are held by locals that live until the answers are written
    // out, and the reader that finds a value is also the one that minifies it.
    compiled_pointers compiled(pointers);
    EXPECT_EQ(compiled.status(), QORJ_OK);
    exact_bytes bytes(text);
    std::vector<qorj_value> values(pointers.size());
    qorj_reader reader{reading, {}, 0};
    qorj_status status = qorj_find(bytes.data(), bytes.size(), &reader, compiled.get(), values.data());
    std::vector<std::string> answers;
    for (const qorj_value &v : values) {
        // An answer is an offset and a length into the input, not text of its own, so its compact
        // form has to be made while the bytes are still there.
        answers.push_back(v.found ? minified(bytes.data() + v.offset, v.length, &reader) : "-");
    }
    // The status comes after the answers, so a failed read returns one entry more than there are
    // pointers. Callers that compare whole lists have to allow for it.
    if (status != QORJ_OK) answers.push_back("status " + std::to_string(status));
    return answers;
}

// Takes the answer at index 0 and drops a status behind it, so a text refused by the standard
// reading shows as a plain "-".
std::string find_one(const std::string &text, qorj_reading reading, const std::string &pointer) {
    return find_all(text, reading, {pointer})[0];
}

// The result points into the string and copies nothing: the string must outlive it and stay
// unchanged while it is used.
json_text text_of_bytes(const std::string &bytes) {
    return {reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int64_t>(bytes.size())};
}

// What the engine's read of `pointer` alone notes in the lenient reading,
// the value found not read any further.
bool noted_by_finding(const std::string &text, const std::string &pointer) {
    pointer_path p(pointer);
    step_path path = p.path();
    // The caller supplies the memory: paths_block_size gives the bytes needed for this one path,
    // and the block has to stay until find_paths has returned, as does p, which holds the steps.
    std::vector<unsigned char> block(paths_block_size(&path, 1));
    const compiled_paths *compiled = paths_compile(block.data(), &path, 1);
    api_reader reader{false, false};
    int64_t found = MISS;
    EXPECT_EQ(find_paths(text_of_bytes(text), &reader, compiled, &found), 0) << text;
    return reader.differs;
}

std::string standard_chain(const std::string &text, const std::string &pointer) {
    pointer_path p(pointer);
    json_text t = text_of_bytes(text);
    standard_document doc = standard_parse(t);
    // The answer is an index into doc.values, negative for a miss. The sign is tested before the
    // cast to size_t, which would turn a negative number into a huge index.
    int64_t at = standard_follow(doc, p.steps.data(), p.count);
    return at < 0 ? "-" : standard_compact(t, doc.values[static_cast<size_t>(at)]);
}

// Each token gives a decoded key and, where it is a plain decimal number, an index; otherwise the
// index is -1. A leading zero, "-" and values above INT64_MAX are no index but remain usable as
// keys. Escapes are decoded once, without a second look at the result: "~01" becomes "~1", not
// "/". The empty pointer has no steps, while "/" has one, with an empty key.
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
        // Stops here on a wrong count, as the loop below would otherwise index steps that may not
        // exist.
        ASSERT_EQ(p.count, static_cast<int64_t>(c.steps.size())) << c.pointer;
        for (size_t i = 0; i < c.steps.size(); i++) {
            EXPECT_EQ(std::string(p.steps[i].key, static_cast<size_t>(p.steps[i].key_len)), c.steps[i].first) << c.pointer;
            EXPECT_EQ(p.steps[i].index, c.steps[i].second) << c.pointer;
        }
    }
    // A count of -1 marks a pointer that cannot be parsed: one that is not empty and lacks its
    // leading slash, or a "~" not followed by 0 or 1.
    for (const char *malformed : {"a", "a/b", "/~", "/~2", "/a~", "#/a"}) EXPECT_EQ(pointer_path(malformed).count, -1) << malformed;
}

TEST(Paths, AnswersAsInBothReadings) {
    // In both answer columns "-" stands for a miss; other entries are the compact text of the
    // value found.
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
            EXPECT_EQ(find_one(c.text, QORJ_LENIENT, c.pointer), c.lenient)
                << c.text << " " << c.pointer << " " << block_kernel_name(k);
            EXPECT_EQ(find_one(c.text, QORJ_STANDARD, c.pointer), c.standard)
                << c.text << " " << c.pointer << " " << block_kernel_name(k);
            // The table is also checked against the step by step chains, so a wrong expectation
            // shows up as such and is not blamed on the engine.
            EXPECT_EQ(lenient_chain(c.text, c.pointer), c.lenient) << c.text << " " << c.pointer;
            EXPECT_EQ(standard_chain(c.text, c.pointer), c.standard) << c.text << " " << c.pointer;
        }
    }
    // The kernel choice is shared state that outlives this test; without the reset later tests
    // would run on the last kernel of the loop.
    use_block_kernel(-1);
}

// A random nested document with keys shared across levels, in the lenient
// reading's odd forms now and then.
void random_document(std::mt19937_64 &rng, int depth, bool odd, std::string &out) {
    static const char *const scalars[] = {"0", "-7", "12", "true", "false", "null", "\"s\"", "\"t\\\"u\"", "\"\\u00e9\""};
    static const char *const odd_scalars[] = {"1.5", "007", "trux", "\"a\tb\"", "-", "1e5"};
    static const char *const keys[] = {"a", "b", "0", "1", "", "a\\u0062", "a\\\"b", "~", "x/y"};
    // Kind 0 is an array, 1 an object, 2 a scalar. Below depth 4 only scalars are made, which ends
    // the recursion: at most five containers nest, at depths 0 to 4.
    unsigned kind = depth > 4 ? 2 : static_cast<unsigned>(rng() % 3);
    if (kind == 2) {
        // Odd scalars come about once in six. Of these, 1.5 and 1e5 are still JSON, so they part
        // the two readings without making the standard one refuse the text; the others, such as
        // 007, make it refuse.
        if (odd && rng() % 6 == 0) out += odd_scalars[rng() % (sizeof odd_scalars / sizeof odd_scalars[0])];
        else out += scalars[rng() % (sizeof scalars / sizeof scalars[0])];
        return;
    }
    int items = static_cast<int>(rng() % 5);
    out += kind == 0 ? "[" : "{";
    for (int i = 0; i < items; i++) {
        if (i) out += rng() % 4 == 0 ? " , " : ",";
        // Keys are drawn independently, so an object can repeat one; the first such member then
        // has to decide in every reader alike.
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
    // The seed is fixed, so each run sees the same documents. Adding or removing a draw in the two
    // generators changes all that follows it.
    std::mt19937_64 rng(2026);
    int failures = 0;
    for (int i = 0; i < 3000; i++) {
        std::string text;
        random_document(rng, 0, i % 2 == 0, text);
        std::vector<std::string> pointers;
        for (int n = 0; n < 6; n++) pointers.push_back(random_pointer(rng));
        std::vector<std::string> lenient_expected, standard_expected;
        for (const std::string &p : pointers) {
            // The expected answers are made once per document, outside the kernel loop, so each
            // kernel is held to the same lists.
            lenient_expected.push_back(lenient_chain(text, p));
            standard_expected.push_back(standard_chain(text, p));
        }
        for (int k = 0; k < block_kernel_count(); k++) {
            use_block_kernel(k);
            std::vector<std::string> lenient_got = find_all(text, QORJ_LENIENT, pointers);
            std::vector<std::string> standard_got = find_all(text, QORJ_STANDARD, pointers);
            // Only the standard list may carry a status. It is dropped before the comparison,
            // leaving six entries that must all be "-"; a status in the lenient list stays and
            // counts as a failure.
            if (standard_got.size() > pointers.size()) standard_got.pop_back(); // not JSON: every answer a miss
            if (lenient_got != lenient_expected || standard_got != standard_expected) {
                // Failures are all counted but only the first ten are printed, each with the got
                // and expected answer for every pointer, lenient before standard.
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
    // A step is a key, its length and an index, with -1 for none. key_only can match only an
    // object's member, while both also matches element 0 of an array.
    const qorj_step key_only{"0", 1, -1}, both{"0", 1, 0}, a{"a", 1, -1}, b{"b", 1, -1};
    const qorj_step first[] = {key_only, a}, second[] = {both, b}, third[] = {both};
    // Paths 1 and 4 are the same single step, so a duplicate path must get its own answer too. The
    // order here is the order of the answers in the table.
    const qorj_step *const steps[] = {&key_only, &both, first, second, third};
    const size_t counts[] = {1, 1, 2, 2, 1};
    qorj_paths *compiled = nullptr;
    ASSERT_EQ(qorj_paths_from_steps(steps, counts, 5, &compiled), QORJ_OK);
    struct answer {
        const char *text;
        const char *answers[5];
    };
    // On the array only the paths that start with both find anything, so 0 and 2 miss. In the last
    // text the first "0" member is a string, so the paths that go on to a or b miss although the
    // second member has a b.
    const answer cases[] = {
        {"{\"0\":{\"a\":1,\"b\":2}}", {"{\"a\":1,\"b\":2}", "{\"a\":1,\"b\":2}", "1", "2", "{\"a\":1,\"b\":2}"}},
        {"[{\"a\":1,\"b\":2}]", {"-", "{\"a\":1,\"b\":2}", "-", "2", "{\"a\":1,\"b\":2}"}},
        {"{\"0\":\"x\",\"0\":{\"b\":2}}", {"\"x\"", "\"x\"", "-", "-", "\"x\""}},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const answer &c : cases) {
            for (qorj_reading reading : {QORJ_LENIENT, QORJ_STANDARD}) {
                qorj_reader reader{reading, {}, 0};
                exact_bytes text(c.text);
                qorj_value found[5];
                ASSERT_EQ(qorj_find(text.data(), text.size(), &reader, compiled, found), QORJ_OK);
                for (int i = 0; i < 5; i++) {
                    std::string got = found[i].found ? minified(text.data() + found[i].offset, found[i].length, &reader) : "-";
                    EXPECT_EQ(got, c.answers[i]) << c.text << " path " << i << " " << block_kernel_name(k);
                }
            }
        }
    }
    use_block_kernel(-1);
    qorj_paths_free(compiled);
}

TEST(Paths, MissesAreNeverOverflows) {
    // The pointers step through a scalar, go one past the last element, name an absent key, or
    // carry a number at the limit: 9223372036854775807 is still an index, and one more is only a
    // key, which an array cannot match.
    const std::string text = "[[1],{\"a\":[true]}]";
    for (const char *pointer : {"/0/0/0", "/2", "/1/a/1", "/1/b", "/9223372036854775807", "/9223372036854775808",
                                "/1/a/0/x", "/0/-1"}) {
        EXPECT_EQ(find_one(text, QORJ_LENIENT, pointer), "-") << pointer;
    }
    // A hit in the same text shows that the misses above do not come from a text that cannot be
    // read.
    EXPECT_EQ(find_one(text, QORJ_LENIENT, "/1/a/0"), "true");
}

TEST(Paths, TheLenientReadingNotesWhatTheStandardOneReadsOtherwise) {
    struct noted {
        const char *text;
        const char *pointer;
        bool read_otherwise;
    };
    // What counts is how far the read goes, not what the text holds. In "[1,2 3]" path /1 is
    // answered before the stray 3 and notes nothing, whereas the search for /2 has to go past it.
    // With the empty pointer the root is found at once, so the trailing comma in {"a":[1,2],} goes
    // unnoticed.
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
            EXPECT_EQ(noted_by_finding(c.text, c.pointer), c.read_otherwise) << c.text << " " << c.pointer << " " << block_kernel_name(k);
        }
    }
    use_block_kernel(-1);
}

// What the engine's readers of a value note, and validate, which reads the
// whole text.
TEST(Paths, ReadingAValueNotesWhatItHolds) {
    struct noted {
        const char *text;
        bool otherwise_text, otherwise_string, otherwise_validate;
    };
    // The columns differ by how much each reader touches. For {"a":1} x only validate goes past
    // the root and meets the x; for [1.5] the string reader notes nothing, since the root is not a
    // string.
    const noted cases[] = {
        {"[1,2]", 0, 0, 0},         {"[1.5]", 1, 0, 1},        {"\"x\"", 0, 0, 0},     {"\"\\u00e9\"", 1, 1, 1},
        {"\"\\/\\n\"", 0, 0, 0},  {"\"a\tb\"", 1, 1, 1},     {" ", 1, 0, 1},         {"{\"a\":1} x", 0, 0, 1},
        {"[trux]", 1, 0, 1},        {"-0", 1, 0, 1},           {"[\"\\b\"]", 1, 0, 1},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const noted &c : cases) {
            // t points into this string. Passing c.text directly would make a temporary string
            // that is gone by the next statement.
            const std::string bytes = c.text;
            json_text t = text_of_bytes(bytes);
            int64_t root = text_root(t);
            // Each reading gets a fresh reader, because a note left by one would otherwise show up
            // in the result of the next.
            api_reader as_text{false, false}, as_string{false, false}, as_validate{false, false};
            char first[64];
            string_builder text_out = sb_over(first, sizeof first);
            write_value(&text_out, t, &as_text, root);
            // The first output is taken before the second builder starts, as both are set over the
            // same 64 bytes.
            take(sb_take(&text_out));
            string_builder string_out = sb_over(first, sizeof first);
            write_string_value(&string_out, t, &as_string, root);
            take(sb_take(&string_out));
            int64_t end;
            validate_text(t, &as_validate, &end);
            EXPECT_EQ(as_text.differs, c.otherwise_text) << c.text << " " << block_kernel_name(k);
            EXPECT_EQ(as_string.differs, c.otherwise_string) << c.text << " " << block_kernel_name(k);
            EXPECT_EQ(as_validate.differs, c.otherwise_validate) << c.text << " " << block_kernel_name(k);
        }
    }
    use_block_kernel(-1);
}

} // namespace
