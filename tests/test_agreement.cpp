// The exported operations stream straight from the text; the tape path is
// their definition. Both must give the same answer for every input: every
// short text over the bytes the grammar cares about, random texts, and the
// documents of the shared corpus when it is there.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

const char *const KEYS[] = {"", "a", "b", "\\", "a\\\"b", "0"};
const int32_t INDICES[] = {-1, 0, 1, 2, 63, 64, 65};

// Every operation on `text`, through both paths; the first difference, or "".
std::string difference(const std::string &bytes) {
    text_record text(bytes);
    const rt_string *t = text.get();
    auto same_int = [](int64_t a, int64_t b) { return a == b; };
    if (!same_int(qor_json_validate(t), tape_json_validate(t))) return "validate";
    if (take(qor_json_stringify(t)) != take(tape_json_stringify(t))) return "stringify";
    if (take(qor_json_type(t)) != take(tape_json_type(t))) return "type";
    if (!same_int(qor_json_count(t), tape_json_count(t))) return "count";
    if (!same_int(qor_json_array_len(t), tape_json_array_len(t))) return "array_len";
    if (!same_int(qor_json_object_len(t), tape_json_object_len(t))) return "object_len";
    for (const char *k : KEYS) {
        text_record key(k);
        const rt_string *kr = key.get();
        if (!same_int(qor_json_has_key(t, kr), tape_json_has_key(t, kr))) return std::string("has_key ") + k;
        if (!same_int(qor_json_get_number(t, kr), tape_json_get_number(t, kr))) return std::string("get_number ") + k;
        if (!same_int(qor_json_get_bool(t, kr), tape_json_get_bool(t, kr))) return std::string("get_bool ") + k;
        if (take(qor_json_get(t, kr)) != take(tape_json_get(t, kr))) return std::string("get ") + k;
        if (take(qor_json_get_string(t, kr)) != take(tape_json_get_string(t, kr))) return std::string("get_string ") + k;
    }
    for (int32_t i : INDICES) {
        if (take(qor_json_array_get(t, i)) != take(tape_json_array_get(t, i))) return "array_get " + std::to_string(i);
    }
    return "";
}

std::string printable(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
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

// Every block kernel this machine can run gives the same answers.
TEST(Agreement, EveryBlockKernel) {
    std::mt19937_64 rng(11);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000 / QOR_AGREEMENT_SHARE; i++) {
        std::string t;
        random_value(rng, 0, t);
        if (!t.empty() && i % 2 != 0) t[rng() % t.size()] = ALPHABET[rng() % ALPHABET.size()];
        texts.push_back(t);
    }
    int kernels = block_kernel_count();
    for (int k = 0; k < kernels; k++) {
        use_block_kernel(k);
        int failures = 0;
        for (const std::string &t : texts) {
            std::string diff = difference(t);
            if (!diff.empty() && failures++ < 5) ADD_FAILURE() << "kernel " << k << ": " << diff << " differs for «" << printable(t) << "»";
        }
        EXPECT_EQ(failures, 0) << "kernel " << k;
    }
    use_block_kernel(kernels - 1);
}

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
    for (const char *name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        std::ifstream in(std::string(QOR_CORPUS_DIR) + "/" + name, std::ios::binary);
        if (!in) continue;
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(difference(bytes.str()), "") << name;
    }
}

} // namespace
