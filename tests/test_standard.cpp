// SPDX-License-Identifier: MIT
// The standard reading (RFC 8259) of the C API (qorj.h), held to the plain
// parser of json/reference/standard.cpp on every block kernel: a table of
// the grammar's cases, every short text over the bytes the grammar cares
// about, UTF-8 sequences of every length and malformation at every offset of
// a block, random well-formed texts with and without one flaw, texts against
// an unreadable page, and the corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api_support.h"
#include "json/engine.h"
#include "json/reference/standard.h"
#include "corpus.h"
#include "guard_page.h"
#include "support.h"

namespace {

#ifndef QOR_AGREEMENT_SHARE
// A build may set a larger value to run a smaller share of the work: 1 runs everything, while more
// than 1 stops the short texts at two bytes, leaves out the four-byte UTF-8 sequences and divides
// the number of random texts.
#define QOR_AGREEMENT_SHARE 1
#endif

// Steps of a path from strings: a token of digits is both key and index, as
// a JSON Pointer's is; as the C API takes them and as the plain parser
// follows them.
struct token_path {
    // Both step lists point into these strings, so the strings must outlive them and stay where
    // they are. Moving a token_path hands over the vector's storage and keeps the pointers good; a
    // copy would still point into the strings of the object it was copied from.
    std::vector<std::string> keys;
    std::vector<qorj_step> steps;
    std::vector<path_step> followed;
    explicit token_path(const std::vector<std::string> &tokens) : keys(tokens) {
        for (const std::string &k : keys) {
            bool digits = !k.empty() && k.find_first_not_of("0123456789") == std::string::npos;
            // -1 marks a token that can only be a key. "0" becomes the key "0" with index 0, so
            // one path serves objects and arrays alike; the empty token has no digits and stays a
            // key.
            int64_t index = digits ? std::stoll(k) : -1;
            steps.push_back({k.data(), k.size(), index});
            followed.push_back({k.data(), static_cast<int64_t>(k.size()), index});
        }
    }
};

const std::vector<std::vector<std::string>> PATHS = {
    {}, {"a"}, {"b"}, {""}, {"ab"}, {"\xc3\xa9"}, {"a\"b"}, {"0"}, {"1"}, {"a", "b"}, {"a", "0"}, {"0", "a"}, {"1", "1"},
};

// Every answer of the C API's standard reading for one text, as strings;
// "-" for a miss.
std::vector<std::string> engine_answers(const rt_string *text) {
    // The answers are compared by position, so this function and reference_answers must add the
    // same items in the same order: validity, the outcome of the search, the whole text in compact
    // form, then one answer for each path.
    std::vector<std::string> out;
    const char *bytes = text->data;
    size_t len = static_cast<size_t>(text->len);
    qorj_reader reader{QORJ_STANDARD, {}, 0};
    out.push_back(qorj_validate(bytes, len, &reader) == QORJ_OK ? "1" : "0");
    std::vector<token_path> paths;
    std::vector<const qorj_step *> steps;
    std::vector<size_t> counts;
    for (const auto &tokens : PATHS) paths.emplace_back(tokens);
    for (const token_path &p : paths) {
        steps.push_back(p.steps.data());
        counts.push_back(p.steps.size());
    }
    qorj_paths *compiled = nullptr;
    EXPECT_EQ(qorj_paths_from_steps(steps.data(), counts.data(), paths.size(), &compiled), QORJ_OK);
    // One result for each path, in the order of PATHS. They start out zeroed, so a result that the
    // search leaves untouched reads as not found.
    std::vector<qorj_value> found(paths.size());
    qorj_status status = qorj_find(bytes, len, &reader, compiled, found.data());
    qorj_paths_free(compiled);
    // The reference only says "0" or "not JSON", so any other status, such as one for a refused
    // allocation, shows up as a difference.
    out.push_back(status == QORJ_NOT_JSON ? "not JSON" : status == QORJ_OK ? "0" : "status " + std::to_string(status));
    std::string whole = minified(bytes, len, &reader);
    // The reference gives an empty string for a text that is not JSON, so this one failure is
    // mapped to the same. Any other failure text is kept and will differ.
    out.push_back(whole == "<status 1>" ? "" : whole);
    for (const qorj_value &v : found) {
        if (!v.found) {
            out.push_back("-");
            continue;
        }
        // A result is a place in the text, not a copy. The calls below read just these bytes as a
        // text of their own, so a wrong offset or length spoils the answer.
        const char *span = bytes + v.offset;
        // The kind is compared as a number, so the C API's kinds and the engine's KIND_ constants
        // have to keep the same values.
        std::string answer = std::to_string(v.kind) + " " + minified(span, v.length, &reader);
        answer += " end " + std::to_string(v.offset + v.length);
        if (v.kind == QORJ_STRING) answer += " decoded " + decoded(span, v.length, &reader);
        size_t items = 0;
        qorj_status counted = qorj_items(span, v.length, &reader, &items);
        // A scalar has no items; -1 is what the reference writes for it.
        answer += " items " + (counted == QORJ_OK          ? std::to_string(items)
                               : counted == QORJ_WRONG_KIND ? std::string("-1")
                                                            : "status " + std::to_string(counted));
        out.push_back(answer);
    }
    EXPECT_EQ(reader.lenient_differs, 0);
    return out;
}

std::vector<std::string> reference_answers(const std::string &bytes) {
    json_text t{reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int64_t>(bytes.size())};
    // The root is values[0], which is read only when the parse succeeded. A path is followed to an
    // index in the same list, and a negative index is a miss.
    standard_document doc = standard_parse(t);
    std::vector<std::string> out{doc.json ? "1" : "0", doc.json ? "0" : "not JSON",
                                 doc.json ? standard_compact(t, doc.values[0]) : ""};
    for (const auto &tokens : PATHS) {
        token_path p(tokens);
        int64_t at = standard_follow(doc, p.followed.data(), static_cast<int64_t>(p.followed.size()));
        if (at < 0) {
            out.push_back("-");
            continue;
        }
        const standard_value &v = doc.values[static_cast<size_t>(at)];
        std::string answer = std::to_string(v.kind) + " " + standard_compact(t, v);
        answer += " end " + std::to_string(v.end);
        if (v.kind == KIND_STRING) answer += " decoded " + standard_decoded(t, v);
        bool container = v.kind == KIND_ARRAY || v.kind == KIND_OBJECT;
        answer += " items " + std::to_string(container ? static_cast<int64_t>(v.items.size()) : -1);
        out.push_back(answer);
    }
    return out;
}

// The first answer that differs from the reference on any kernel, or "".
std::string difference_of(const rt_string *text, const std::string &bytes) {
    // The plain parser does not depend on the block kernel, so its answers are worked out once and
    // held against every kernel.
    std::vector<std::string> expected = reference_answers(bytes);
    std::string diff;
    for (int k = 0; k < block_kernel_count() && diff.empty(); k++) {
        use_block_kernel(k);
        std::vector<std::string> got = engine_answers(text);
        // Both lists hold 3 + 13 answers, one for each of the 13 paths after the first three, so
        // the index fits both.
        for (size_t i = 0; i < got.size() && diff.empty(); i++) {
            if (got[i] != expected[i]) {
                diff = std::string(block_kernel_name(k)) + " kernel, answer " + std::to_string(i) + ": «" +
                       printable(got[i]) + "» where «" + printable(expected[i]) + "»";
            }
        }
    }
    // The chosen kernel is shared by the whole program; without this reset, later tests would run
    // on the last one tried.
    use_block_kernel(-1);
    return diff;
}

// The same for `bytes` in a buffer of exactly their size.
std::string difference(const std::string &bytes) {
    exact_text text(bytes);
    return difference_of(text.get(), bytes);
}

// 1 when the C API's standard reading validates the text, else 0.
int64_t validate(const std::string &bytes) {
    // Runs on whichever kernel is in force, so callers that want all of them loop around this
    // call.
    qorj_reader reader{QORJ_STANDARD, {}, 0};
    return qorj_validate(bytes.data(), bytes.size(), &reader) == QORJ_OK ? 1 : 0;
}

// Checks every text against the reference, reporting the first few that differ.
void expect_agreement(const std::vector<std::string> &texts) {
    int failures = 0;
    for (const std::string &t : texts) {
        std::string diff = difference(t);
        // The counter goes up for every text that differs, but only the first ten are printed; the
        // check after the loop still fails with the full count.
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " for «" << printable(t) << "»";
    }
    EXPECT_EQ(failures, 0);
}

TEST(Standard, GrammarCases) {
    struct verdict {
        const char *text;
        int64_t valid;
    };
    const verdict cases[] = {
        // Numbers.
        {"0", 1}, {"-0", 1}, {"0.0e+0", 1}, {"1E400", 1}, {"-12.5e-3", 1}, {"1e5", 1}, {"123456789012345678901234567890", 1},
        {"01", 0}, {"-01", 0}, {"00", 0}, {"1.", 0}, {".1", 0}, {"1e", 0}, {"1e+", 0}, {"-", 0}, {"+1", 0}, {"--1", 0},
        {"1.5.2", 0}, {"1e5e5", 0}, {"1e5.5", 0}, {"0x1", 0}, {"1_000", 0}, {"NaN", 0}, {"Infinity", 0}, {"-Infinity", 0},
        {"1 2", 0}, {"[1.e5]", 0}, {"[-]", 0}, {"[1e-]", 0},
        // Literals.
        {"true", 1}, {"false", 1}, {"null", 1}, {"tru", 0}, {"truex", 0}, {"nul", 0}, {"fals", 0}, {"True", 0},
        {"[trux]", 0}, {"[true,nul]", 0}, {"[nope]", 0},
        // Strings and escapes.
        {"\"\"", 1}, {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", 1}, {"\"\\u0041\\u00e9\\uD83D\\uDE00\"", 1}, {"\"\\ud800\"", 1},
        {"\"\\q\"", 0}, {"\"\\u12\"", 0}, {"\"\\u12g4\"", 0}, {"\"\\U0041\"", 0}, {"\"abc", 0}, {"\"\\\"", 0},
        {"\"a\tb\"", 0}, {"\"a\nb\"", 0}, {"\"\x7f\"", 1},
        // UTF-8.
        {"\"\xc3\xa9\"", 1}, {"\"\xe2\x82\xac\"", 1}, {"\"\xf0\x9f\x98\x80\"", 1}, {"\"\xc3\"", 0}, {"\"\xc0\xaf\"", 0},
        {"\"\xe0\x80\xaf\"", 0}, {"\"\xed\xa0\x80\"", 0}, {"\"\xf4\x90\x80\x80\"", 0}, {"\"\xf5\x80\x80\x80\"", 0},
        {"\"\x80\"", 0}, {"\"\xff\"", 0}, {"\xef\xbb\xbf\"x\"", 0},
        // Structure.
        {"[]", 1}, {"{}", 1}, {" [ 1 , { \"a\" : [ ] } ] ", 1}, {"[1,]", 0}, {"[,1]", 0}, {"{\"a\":1,}", 0},
        {"{\"a\" 1}", 0}, {"{a:1}", 0}, {"[1}", 0}, {"{\"a\":1]", 0}, {"[1]]", 0}, {"[", 0}, {"", 0}, {" ", 0},
        {"\v1", 0}, {"\f1", 0}, {"1\f", 0}, {"[1]x", 0}, {"{\"a\":1}{}", 0},
    };
    for (const verdict &c : cases) {
        std::string bytes = c.text;
        EXPECT_EQ(validate(bytes), c.valid) << "«" << printable(bytes) << "»";
        EXPECT_EQ(difference(bytes), "") << "«" << printable(bytes) << "»";
    }
    // Kept out of the table because its texts are C strings: this one would end at the zero byte
    // and be tested as an unclosed string instead.
    EXPECT_EQ(validate(std::string("\"a\0b\"", 5)), 0);
}

TEST(Standard, DecodedStrings) {
    struct decoding {
        const char *text;
        std::string decoded;
    };
    // A surrogate pair joins into one character: D83D and DE00 make 1F600, four bytes of UTF-8. A
    // half without its partner becomes U+FFFD, the bytes EF BF BD, and the escape after it is
    // still decoded by itself, as the "A" in the fifth case shows.
    const decoding cases[] = {
        {"\"\\u0041\\u00e9\"", "A\xc3\xa9"},
        {"\"\\uD83D\\uDE00\"", "\xf0\x9f\x98\x80"},
        {"\"\\ud800x\"", "\xef\xbf\xbdx"},
        {"\"\\udc00\\ud800\"", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\"\\ud83d\\u0041\"", "\xef\xbf\xbd" "A"},
        {"\"\\u0000\"", std::string("\0", 1)},
        {"\"\\b\\f\\/\"", "\b\f/"},
    };
    for (const decoding &c : cases) {
        exact_bytes bytes(c.text);
        qorj_reader reader{QORJ_STANDARD, {}, 0};
        EXPECT_EQ(decoded(bytes.data(), bytes.size(), &reader), c.decoded) << c.text;
    }
}

TEST(Standard, EveryShortText) {
    static const char bytes[] = "[]{}\",:\\ 01-.eE+tfnua\x80\xc3\xe2\x1f";
    // The size is given so that the literal's closing zero byte is not part of the alphabet, which
    // leaves 25 bytes.
    const std::string alphabet(bytes, sizeof bytes - 1);
    std::vector<std::string> texts{""};
    size_t longest = QOR_AGREEMENT_SHARE == 1 ? 3 : 2;
    for (size_t length = 1; length <= longest; length++) {
        std::vector<std::string> longer;
        for (const std::string &t : texts) {
            // Only texts of the previous round are extended, so each text comes up once: 1 + 25 +
            // 625 + 15625 = 16276 for lengths up to three. New ones are gathered apart, since
            // growing the list during the walk over it would invalidate the loop.
            if (t.size() != length - 1) continue;
            for (char c : alphabet) longer.push_back(t + c);
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    expect_agreement(texts);
}

// Every UTF-8 sequence of one to four bytes over bytes that border the
// ranges, in a string that puts it across a block's end at every offset.
TEST(Standard, Utf8AcrossBlocks) {
    const unsigned char borders[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                     0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> sequences;
    for (unsigned char a : borders) {
        sequences.push_back(std::string(1, static_cast<char>(a)));
        for (unsigned char b : borders) {
            std::string two{static_cast<char>(a), static_cast<char>(b)};
            sequences.push_back(two);
            // Lead bytes below E0 never take a third byte and those below F0 never take a fourth,
            // so longer sequences are built only where they can matter.
            if (a < 0xE0) continue;
            for (unsigned char c : borders) {
                sequences.push_back(two + static_cast<char>(c));
                if (a < 0xF0 || QOR_AGREEMENT_SHARE > 1) continue;
                for (unsigned char d : {0x80, 0xBF, 0xC0, 0x41}) sequences.push_back(two + static_cast<char>(c) + static_cast<char>(d));
            }
        }
    }
    int failures = 0;
    for (const std::string &sequence : sequences) {
        // The opening quote takes byte 0, so the sequence starts at byte before + 1. Counted in
        // blocks of 64, 59 lets four bytes end exactly with the block, 60 to 62 split them 3+1,
        // 2+2 and 1+3, and 63 starts them in the next block.
        for (int before : {0, 59, 60, 61, 62, 63}) {
            std::string text = "\"";
            text.append(static_cast<size_t>(before), 'x');
            text += sequence;
            text += '"';
            json_text t{reinterpret_cast<const unsigned char *>(text.data()), static_cast<int64_t>(text.size())};
            int64_t expected = standard_parse(t).json ? 1 : 0;
            for (int k = 0; k < block_kernel_count(); k++) {
                use_block_kernel(k);
                if (validate(text) != expected && failures++ < 10) {
                    ADD_FAILURE() << block_kernel_name(k) << " kernel: validate «" << printable(text) << "» should be "
                                  << expected;
                }
            }
        }
    }
    use_block_kernel(-1);
    EXPECT_EQ(failures, 0);
}

// Each piece inside an array after 0 to 64 spaces, alone and with more
// text after it, so that every piece is cut by a block's end somewhere.
TEST(Standard, EveryPieceAtEveryOffsetOfABlock) {
    const char *const pieces[] = {
        "true", "false", "null", "tru", "nulx", "-0", "0.5", "-12.25e+10", "1E400", "01", "1.", "1.e3", "1e", "-",
        "12345678901234567890123", "-7", "-12,-345", "1-2", "-a", "1.5.5", "\"a\\\"b\"", "\"\\u00e9\\ud83d\\ude00\"", "\"\\u00g9\"", "\"\\x\"",
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xe0\x80\x80\"", "\"\xc3\"", "\"x\ty\"", "{\"k\":1}",
        "{\"k\" :[]}", "[1,]", "{}", "[}", "1 2", "\"ab\\",
    };
    std::vector<std::string> texts;
    for (const char *piece : pieces) {
        for (int offset = 0; offset <= 64; offset++) {
            std::string head = "[";
            head.append(static_cast<size_t>(offset), ' ');
            head += piece;
            // The array is left open here, so this text is never valid and the end of the input
            // falls right after the piece. The next two close it at once or after another element.
            texts.push_back(head);
            texts.push_back(head + "]");
            texts.push_back(head + ",{\"k\":[1.5, \"v\"]}]");
        }
    }
    expect_agreement(texts);
}

// A random well-formed value: numbers with fractions and exponents, escapes
// of every kind, UTF-8 of every length.
void random_value(std::mt19937_64 &rng, int depth, std::string &out) {
    static const char *const scalars[] = {
        "0", "-7", "3.25", "-0.5e-3", "1E+9", "12345678901234567890", "true", "false", "null", "\"\"", "\"plain\"",
        "\"\\\"q\\\\ \\/ \\b\\f\\n\\r\\t\"", "\"\\u0041\\u00e9\\uD834\\uDD1E\"", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
        "\"a\\\"b\"", "\"\\ud800\"",
    };
    static const char *const keys[] = {"a", "b", "ab", "a\\u0062", "\xc3\xa9", "\\u00e9", "a\\\"b", "0", "1"};
    const char *space = rng() % 3 == 0 ? "\n  " : "";
    // Below depth 5 only scalars are made, which ends the recursion: at most six containers lie
    // inside one another.
    unsigned kind = depth > 5 ? 2 : static_cast<unsigned>(rng() % 3);
    if (kind == 2) {
        out += scalars[rng() % (sizeof scalars / sizeof scalars[0])];
        return;
    }
    int items = static_cast<int>(rng() % 5);
    out += kind == 0 ? "[" : "{";
    for (int i = 0; i < items; i++) {
        if (i) out += ",";
        out += space;
        if (kind == 1) out += std::string("\"") + keys[rng() % (sizeof keys / sizeof keys[0])] + "\" : ";
        random_value(rng, depth + 1, out);
    }
    out += space;
    out += kind == 0 ? "]" : "}";
}

TEST(Standard, RandomTextsWithAndWithoutAFlaw) {
    static const char bytes[] = "[]{}\",:\\ 0.eE+-tu\x80\xc3\x01";
    const std::string flaws(bytes, sizeof bytes - 1);
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 rng(19);
    std::vector<std::string> texts;
    for (int i = 0; i < 12000 / QOR_AGREEMENT_SHARE; i++) {
        std::string t;
        random_value(rng, 0, t);
        // Every third text stays well formed. A flaw need not make a text invalid, as taking the
        // "-" from "-7" leaves 7, so the expected answers come from the plain parser and not from
        // the kind of change.
        if (!t.empty() && i % 3 != 0) {
            size_t at = rng() % t.size();
            switch (rng() % 4) {
            case 0: t[at] = flaws[rng() % flaws.size()]; break;
            case 1: t.insert(at, 1, flaws[rng() % flaws.size()]); break;
            case 2: t.erase(at, 1); break;
            default: t = t.substr(0, at); break;
            }
        }
        texts.push_back(t);
    }
    expect_agreement(texts);
}

#if defined(__linux__)
// Texts that end where an unreadable page begins: no kernel reads past
// the text in the standard reading either.
TEST(Standard, NoKernelReadsPastTheText) {
    const std::string document = "{\"id\":-12.5e3,\"name\":\"a \\\"b\\\" \\u00e9 \xc3\xa9\\\\\",\"tags\":[true,false,null,0,"
                                 "\"x\\ty\"],\"nested\":{\"k\":[[],{},[1,2,3]],\"s\":\"\xf0\x9f\x98\x80\"}, \"n\":1E400,\n"
                                 "\"end\":{\"x\":[\"last\", 0.5, true]}}";
    int failures = 0;
    at_an_unreadable_page(document, [&](const rt_string *text, const std::string &bytes) {
        // The record is passed on as it is: difference() would copy the bytes into a buffer of its
        // own and lose their place before the page.
        std::string diff = difference_of(text, bytes);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " for «" << printable(bytes) << "»";
    });
    EXPECT_EQ(failures, 0);
}
#endif

TEST(Standard, DeepNesting) {
    const std::string deep_valid = std::string(100000, '[') + "1.5" + std::string(100000, ']');
    // One closing bracket short, so the verdict hangs on the depth being tracked exactly over
    // 100000 levels.
    const std::string deep_open = std::string(100000, '[') + "1" + std::string(99999, ']');
    const std::string deep_objects = [] {
        std::string s;
        for (int i = 0; i < 50000; i++) s += "{\"a\\u0062\":";
        return s + "\"x\"" + std::string(50000, '}');
    }();
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        EXPECT_EQ(validate(deep_valid), 1) << block_kernel_name(k);
        EXPECT_EQ(validate(deep_open), 0) << block_kernel_name(k);
        EXPECT_EQ(validate(deep_objects), 1) << block_kernel_name(k);
        qorj_reader reader{QORJ_STANDARD, {}, 0};
        // The key is given decoded and must match the escaped spelling in the text; the index of
        // -1 makes it a key only.
        const qorj_step step{"ab", 2, -1};
        qorj_value found;
        EXPECT_EQ(qorj_find_path(deep_objects.data(), deep_objects.size(), &reader, &step, 1, &found), QORJ_OK);
        EXPECT_TRUE(found.found) << block_kernel_name(k);
        EXPECT_EQ(found.offset, 11u) << block_kernel_name(k); // the value of the first member, the second object
    }
    use_block_kernel(-1);
}

TEST(Standard, CorpusDocuments) {
    std::vector<corpus_document> documents = corpus_documents();
    if (documents.empty()) GTEST_SKIP() << corpus_missing();
    for (const corpus_document &document : documents) {
        // This check uses the kernel in force, while the comparison below goes through them all.
        EXPECT_EQ(validate(document.bytes), 1) << document.name;
        EXPECT_EQ(difference(document.bytes), "") << document.name;
    }
}

} // namespace
