// SPDX-License-Identifier: MIT
// The exported operations stream straight from the text; the tape path is
// their definition. Both must give the same answer for every input, on every
// block kernel the machine can run: every short text over the bytes the
// grammar cares about, random texts, every token at every offset of a block,
// long numbers and long digit runs where blocks cut them, and the benchmark
// documents when they are there.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "guard_page.h"
#include "json/engine.h"
#include "json/reference/reference.h"
#include "support.h"

namespace {

// Bytes that steer the lenient reading, plus a few that must not.
const std::string ALPHABET = std::string("[]{}\",:\\ \t\n-0 1tfnx.", 21) + std::string("\0\x80", 2);

#ifndef QOR_AGREEMENT_SHARE
#define QOR_AGREEMENT_SHARE 1
#endif
// Inputs of the random runs; a share of them where every call is slow.
constexpr int RANDOM_TEXTS = 60000 / QOR_AGREEMENT_SHARE;
constexpr int FLAWED_TEXTS = 20000 / QOR_AGREEMENT_SHARE;
// Every text up to this length over the alphabet.
constexpr size_t SHORT_LENGTH = QOR_AGREEMENT_SHARE == 1 ? 4 : 3;

const char *const KEYS[] = {"", "a", "b", "\\", "\\\\", "a\\\"b", "a\"b", "0", "k1"};
const int32_t INDICES[] = {-1, 0, 1, 2, 63, 64, 65};

// Every answer for one text, from one path, and where the top-level value
// ends, which every answer rests on.
struct answers {
    int64_t validate, count, array_len, object_len, end;
    std::string stringify, type;
    std::vector<int64_t> has_key, get_number, get_bool;
    std::vector<std::string> get, get_string, array_get;
};

answers reference_answers(const rt_string *t) {
    json_doc doc;
    int64_t end = -1;
    if (doc_parse(&doc, t)) {
        end = doc.end;
        doc_release(&doc);
    }
    answers a{tape_json_validate(t), tape_json_count(t), tape_json_array_len(t), tape_json_object_len(t), end,
              take(tape_json_stringify(t)), take(tape_json_type(t)), {}, {}, {}, {}, {}, {}};
    for (const char *k : KEYS) {
        text_record key(k);
        a.has_key.push_back(tape_json_has_key(t, key.get()));
        a.get_number.push_back(tape_json_get_number(t, key.get()));
        a.get_bool.push_back(tape_json_get_bool(t, key.get()));
        a.get.push_back(take(tape_json_get(t, key.get())));
        a.get_string.push_back(take(tape_json_get_string(t, key.get())));
    }
    for (int32_t i : INDICES) a.array_get.push_back(take(tape_json_array_get(t, i)));
    return a;
}

// The first answer of the exports that differs from `expected`, or "".
std::string first_difference(const rt_string *t, const answers &expected) {
    json_text bytes = text_of(t);
    if (value_end(bytes, find_non_ws(bytes.data, bytes.len, 0)) != expected.end) return "the top-level value's end";
    if (qor_json_validate(t) != expected.validate) return "validate";
    if (take(qor_json_stringify(t)) != expected.stringify) return "stringify";
    if (take(qor_json_type(t)) != expected.type) return "type";
    if (qor_json_count(t) != expected.count) return "count";
    if (qor_json_array_len(t) != expected.array_len) return "array_len";
    if (qor_json_object_len(t) != expected.object_len) return "object_len";
    for (size_t i = 0; i < sizeof KEYS / sizeof KEYS[0]; i++) {
        text_record key(KEYS[i]);
        const rt_string *k = key.get();
        std::string which = std::string(" ") + KEYS[i];
        if (qor_json_has_key(t, k) != expected.has_key[i]) return "has_key" + which;
        if (qor_json_get_number(t, k) != expected.get_number[i]) return "get_number" + which;
        if (qor_json_get_bool(t, k) != expected.get_bool[i]) return "get_bool" + which;
        if (take(qor_json_get(t, k)) != expected.get[i]) return "get" + which;
        if (take(qor_json_get_string(t, k)) != expected.get_string[i]) return "get_string" + which;
    }
    for (size_t i = 0; i < sizeof INDICES / sizeof INDICES[0]; i++) {
        if (take(qor_json_array_get(t, INDICES[i])) != expected.array_get[i]) {
            return "array_get " + std::to_string(INDICES[i]);
        }
    }
    return "";
}

// Every operation on `text`, through the exports on every block kernel this
// machine can run and through the tape definition; the first difference, or
// "".
std::string difference_of(const rt_string *text) {
    answers expected = reference_answers(text);
    std::string diff;
    for (int k = 0; k < block_kernel_count() && diff.empty(); k++) {
        use_block_kernel(k);
        diff = first_difference(text, expected);
        if (!diff.empty()) diff = std::string(block_kernel_name(k)) + " kernel: " + diff;
    }
    use_block_kernel(-1);
    return diff;
}

// The same for `bytes`, held in a buffer of exactly their size, so that a
// read past the end is caught by the sanitizer build.
std::string difference(const std::string &bytes) {
    exact_text text(bytes);
    return difference_of(text.get());
}

TEST(Agreement, EveryShortTextOverTheGrammarsBytes) {
    int failures = 0;
    std::vector<std::string> texts{""};
    for (size_t length = 1; length <= SHORT_LENGTH; length++) {
        std::vector<std::string> longer;
        for (const std::string &t : texts) {
            if (t.size() != length - 1) continue;
            for (char c : ALPHABET) longer.push_back(t + c);
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    for (const std::string &t : texts) {
        std::string diff = difference(t);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(t) << "»";
    }
    EXPECT_EQ(failures, 0);
}

// Random texts built from JSON-like pieces, so that they reach deep into the
// grammar, with random bytes mixed in.
std::string random_text(std::mt19937_64 &rng) {
    static const char *const PIECES[] = {
        "[", "]", "{", "}", ",", ":", " ", "\n", "\"a\"", "\"b\":", "\"\\\"\"", "\"x\\ny\"", "\"\t\"",
        "true", "fals", "n", "0", "-12", "007", "1.5", "1e5", "18446744073709551616", "-", "\"\\", "\\",
        "\"a\":1", "[1,2]", "{\"a\":[{}]}", "\"\\u0041\"", "\\\\\\\\\\\"", "\"\\\\\\\\\\\"\"",
        "\"0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\"", "                ",
    };
    std::string text;
    // Some long enough to cross many 64-byte blocks.
    int pieces = static_cast<int>(rng() % 4 == 0 ? rng() % 300 : rng() % 24);
    for (int i = 0; i < pieces; i++) {
        if (rng() % 8 == 0) {
            text += ALPHABET[rng() % ALPHABET.size()];
        } else {
            text += PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
        }
    }
    return text;
}

TEST(Agreement, RandomTextsFromAFixedStart) {
    std::mt19937_64 rng(20261215);
    int failures = 0;
    for (int i = 0; i < RANDOM_TEXTS; i++) {
        std::string t = random_text(rng);
        std::string diff = difference(t);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(t) << "»";
    }
    EXPECT_EQ(failures, 0);
}

// A well-formed value of random shape, pretty or compact, with escapes.
void random_value(std::mt19937_64 &rng, int depth, std::string &out) {
    static const char *const SCALARS[] = {"0", "-7", "123456789012", "true", "false", "null", "\"\"",
                                          "\"plain text\"", "\"tab\\t and \\\"quote\\\"\"", "\"\\\\\"",
                                          "\"caf\xC3\xA9 \\u00e9\""};
    const char *space = rng() % 3 == 0 ? "\n  " : "";
    unsigned kind = depth > 6 ? 2 : static_cast<unsigned>(rng() % 3);
    if (kind == 2) {
        out += SCALARS[rng() % (sizeof SCALARS / sizeof SCALARS[0])];
        return;
    }
    int items = static_cast<int>(rng() % 6);
    out += kind == 0 ? "[" : "{";
    for (int i = 0; i < items; i++) {
        if (i) out += ",";
        out += space;
        if (kind == 1) out += "\"k" + std::to_string(rng() % 4) + "\" : ";
        random_value(rng, depth + 1, out);
    }
    out += space;
    out += kind == 0 ? "]" : "}";
}

TEST(Agreement, WellFormedTextsWithOneFlaw) {
    std::mt19937_64 rng(7);
    int failures = 0;
    for (int i = 0; i < FLAWED_TEXTS; i++) {
        std::string t;
        random_value(rng, 0, t);
        if (!t.empty() && i % 4 != 0) {
            size_t at = rng() % t.size();
            switch (rng() % 3) {
            case 0: t[at] = ALPHABET[rng() % ALPHABET.size()]; break;
            case 1: t.insert(at, 1, ALPHABET[rng() % ALPHABET.size()]); break;
            default: t.erase(at, 1); break;
            }
        }
        std::string diff = difference(t);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(t) << "»";
    }
    EXPECT_EQ(failures, 0);
}

// Tokens at every offset from a block's start, and the text ending at every
// offset: each piece inside an array after 0 to 64 spaces, alone and with
// more text after it.
TEST(Agreement, EveryPieceAtEveryOffsetOfABlock) {
    const char *const PIECES[] = {
        "true", "false", "null", "trux", "nope", "fals", "tr", "true1", "false1", "-", "-0", "007",
        "123456789012345678901", "1.5", "\"a\\\"b\"", "\"\\u0041\"", "\"x\ty\"", "\"ab\\", "{\"k\":1}", "{\"k\" :[]}",
        "{\"k\"}", "[]", "[1,]", "{}", "{,}", "[}", "1 2", "\"a\":1", "\\", "t\\\"", "\"\0\"", "\"\\", "\"\\\\\\",
    };
    int failures = 0;
    for (const char *piece : PIECES) {
        for (int offset = 0; offset <= 64; offset++) {
            std::string head = "[" + std::string(static_cast<size_t>(offset), ' ') + piece;
            for (const std::string &t : {head, head + "]", head + ",{\"k\":[1, \"v\"]}]"}) {
                std::string diff = difference(t);
                if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(t) << "»";
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Fails the test for the texts, the first ten shown, on which the exports
// and the tape definition differ.
void expect_agreement(const std::vector<std::string> &texts) {
    int failures = 0;
    for (const std::string &t : texts) {
        std::string diff = difference(t);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(t) << "»";
    }
    EXPECT_EQ(failures, 0);
}

// Numbers of 19 digits or more may wrap: their compact form is written, not
// copied, and the block walk finds them by their length, also where a
// block's end cuts them. Each inside an array and an object, read by
// stringify, get, get_number and array_get, starting at every offset of a
// block.
TEST(Agreement, LongNumbersInContainersAtEveryOffsetOfABlock) {
    const char *const NUMBERS[] = {
        "9223372036854775807", "9223372036854775808", "9999999999999999999", "-9223372036854775809",
        "18446744073709551616", "-12345678901234567890", "00000000000000000007",
    };
    std::vector<std::string> texts;
    for (const std::string number : NUMBERS) {
        for (int offset = 0; offset <= 64; offset++) {
            std::string spaces(static_cast<size_t>(offset), ' ');
            texts.push_back("[" + spaces + number + "]");
            texts.push_back("[0," + spaces + number + "," + number + "]");
            texts.push_back("{\"a\":" + spaces + number + "}");
            texts.push_back("{\"b\":[" + spaces + number + "],\"a\":" + number + "}");
        }
    }
    expect_agreement(texts);
}

// A digit run that ends in a flaw is read again by the lenient walk from
// its start; one that fills a block waits for the next block to show where
// it ends. Runs about one and two blocks long, starting at a block's start
// and after it, then each kind of byte that breaks them, or the end.
TEST(Agreement, LongDigitRunsEndingInAFlaw) {
    const char *const FLAWS[] = {"x", ".5", "e5", "-", "\"", "t", "\\", ":", "[", "{", "\x80", "}", "]", ""};
    const std::string OPENERS[] = {"[", "[" + std::string(62, ' '), "[" + std::string(63, ' '), "{\"a\":"};
    std::vector<std::string> texts;
    for (size_t digits : {63, 64, 65, 127, 128, 129}) {
        for (const std::string &opener : OPENERS) {
            for (const std::string flaw : FLAWS) {
                std::string head = opener + std::string(digits, '7') + flaw;
                texts.push_back(head);
                texts.push_back(head + (opener[0] == '[' ? "]" : "}"));
            }
        }
    }
    expect_agreement(texts);
}

#if defined(__linux__)
// No kernel reads past the text, which ends at every offset of a block,
// inside every kind of token.
TEST(Agreement, NoKernelReadsPastTheText) {
    const std::string document = "{\"id\":12345,\"name\":\"a \\\"b\\\" \\u00e9\\\\\",\"tags\":[true,false,null,-7,\"x\\ty\"],"
                                 "\"nested\":{\"k\":[[],{},[1,2,3]],\"s\":\"\"},  \"long\":12345678901234567890,\n"
                                 "\"end\":{\"x\":[\"last\", 0, true]}}";
    int failures = 0;
    at_an_unreadable_page(document, [&](const rt_string *text, const std::string &bytes) {
        std::string diff = difference_of(text);
        if (!diff.empty() && failures++ < 10) ADD_FAILURE() << diff << " differs for «" << printable(bytes) << "»";
    });
    EXPECT_EQ(failures, 0);
}
#endif

TEST(Agreement, LargeAndDeepTexts) {
    std::string big = "{";
    for (int i = 0; i < 300; i++) big += (i ? ",\"" : "\"") + std::to_string(i % 7) + "\":[" + std::to_string(i) + ",\"s\\t\"]";
    big += "}";
    const std::string texts[] = {
        big,
        std::string(3000, '[') + "1" + std::string(2000, ']'),
        std::string(3000, '{'),
        "{\"a\":" + std::string(2000, '[') + "}",
    };
    for (const std::string &t : texts) EXPECT_EQ(difference(t), "") << t.substr(0, 40);
}

TEST(Agreement, CorpusDocuments) {
    std::vector<corpus_document> documents = corpus_documents();
    if (documents.empty()) GTEST_SKIP() << corpus_missing();
    for (const corpus_document &document : documents) EXPECT_EQ(difference(document.bytes), "") << document.name;
}

} // namespace
