// SPDX-License-Identifier: MIT
// Loading and making the benchmark documents. The member keys are found
// with cJSON, one of the peers, so that our library never decides what it
// is timed on.
#include "bench/documents.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const char *const CORPUS_FILES[] = {"twitter.json", "citm_catalog.json", "canada.json"};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "qor bench: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Judges the value, not the spelling: 1.0 and 1e3 count as integers too, while 2.5 does not.
bool is_integer(const cJSON *item) {
    return cJSON_IsNumber(item) && std::trunc(item->valuedouble) == item->valuedouble;
}

// Fills in the keys that the get benchmarks ask for.
bench_document with_keys(std::string name, std::string bytes) {
    // A failed parse gives a null root, which cJSON_IsObject rejects, so malformed text and a
    // non-object end in the same message. An empty object is refused as well, because there would
    // be no key to ask for.
    cJSON *root = cJSON_ParseWithLength(bytes.data(), bytes.size());
    if (!cJSON_IsObject(root) || root->child == nullptr) fail(name + ": not a non-empty JSON object");
    std::string last_key;
    std::string number_key;
    // Members come in document order and later ones overwrite earlier ones: {"a":1,"b":2,"c":"x"}
    // gives last_key "c" and number_key "b".
    for (const cJSON *member = root->child; member != nullptr; member = member->next) {
        last_key = member->string;
        if (is_integer(member)) number_key = member->string;
    }
    // The key names belong to the tree, so it can go only now that both are copied into strings.
    cJSON_Delete(root);
    if (number_key.empty()) number_key = last_key;
    return {std::move(name), std::move(bytes), std::move(last_key), std::move(number_key)};
}

std::string stem(const std::string &file) { return file.substr(0, file.rfind('.')); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(const std::string &s, size_t i) {
    while (i < s.size() && is_digit(s[i])) i++;
    return i;
}

// One run of members: a string, an integer and a bool.
std::string member_group(int i) {
    // The factor spreads the values over one to five digits: i = 0 gives 7919, i = 12 gives 102947
    // % 100000 = 2947. The run ends in a comma, so another member has to follow it.
    return "\"id" + std::to_string(i) + "\":" + std::to_string(7919 * (i + 1) % 100000) +
           ",\"label" + std::to_string(i) + "\":\"item number " + std::to_string(i) + "\",\"on" +
           std::to_string(i) + "\":" + (i % 2 == 0 ? "true" : "false") + ",";
}

// The same numbers on every run: a 64-bit linear congruential generator.
struct repeatable {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits, since the low bits of a generator modulo a power of two repeat
        // after short periods.
        return static_cast<uint32_t>(state >> 33);
    }
    // `n` must not be zero.
    uint32_t below(uint32_t n) { return next() % n; }
};

// About `target` bytes of {"rows":[ROW,ROW,...],"count":N}, each row made by `row`.
template <typename Row> std::string dense_object(size_t target, Row row) {
    // Each document starts its own generator from the same seed, so adding or reordering documents
    // leaves the bytes of the others alone.
    repeatable random{20261218};
    std::string out = "{\"rows\":[";
    int rows = 0;
    while (out.size() < target) {
        if (rows++ != 0) out += ",";
        // `row` must append exactly one complete JSON value; the commas between rows are written
        // here.
        row(&random, &out);
    }
    // "count" comes last and is the only integer member at the top level, so with_keys picks it
    // for both keys and a get of it has all the rows before it.
    return out + "],\"count\":" + std::to_string(rows) + "}";
}

// A number as data from elsewhere writes it: coordinates with long
// fractions, small fractions, exponents, integers, negatives.
void dense_number(repeatable *random, std::string *out) {
    int digits = 1 + static_cast<int>(random->below(15));
    if (random->below(4) == 0) *out += "-";
    *out += std::to_string(random->below(1000));
    // One draw in five stays an integer, one takes an exponent only, and the other three go on to
    // a fraction.
    switch (random->below(5)) {
    case 0: return; // an integer
    // The largest magnitude is 999e+299, still within the range of a double.
    case 1: *out += "e" + std::string(random->below(2) == 0 ? "-" : "+") + std::to_string(random->below(300)); return;
    default: break;
    }
    *out += ".";
    // `digits` is at least 1, so the point is always followed by a digit, as JSON requires.
    for (int i = 0; i < digits; i++) *out += static_cast<char>('0' + random->below(10));
    if (random->below(6) == 0) *out += "E" + std::to_string(random->below(30));
}

// A string body of `n` characters, each drawn from `pieces`.
void dense_string(repeatable *random, std::string *out, int n, const char *const *pieces, uint32_t count) {
    *out += "\"";
    // A piece goes in whole, so an escape or a multi-byte character is never cut. `n` therefore
    // counts pieces, not bytes.
    for (int i = 0; i < n; i++) *out += pieces[random->below(count)];
    *out += "\"";
}

const char *const ASCII_PIECES[] = {"a", "b", "c", "e", "i", "n", "o", "r", "s", "t", " ", "-", "_", "0", "7", "K"};
// The doubled backslashes leave JSON escapes in the text, not the characters they stand for. The
// surrogate pair is a single piece because its halves must stay together.
const char *const ESCAPE_PIECES[] = {"\\n", "\\\"", "\\\\", "\\/", "\\t", "\\u00e9", "\\ud83d\\ude00", "a", "b", " "};
const char *const UTF8_PIECES[] = {"\xc3\xa9", "\xc3\xbc", "\xd0\x96", "\xe4\xb8\xad", "\xe6\x96\x87",
                                   "\xe2\x82\xac", "\xf0\x9f\x98\x80", "a", " "};

size_t distance(size_t size, size_t target) { return size > target ? size - target : target - size; }

// Grows an object to as near `target` bytes as whole member runs allow; it
// ends with an integer member and a nested array, the last key.
std::string generated_object(size_t target) {
    const std::string tail = "\"total\":48213,\"items\":[7,\"x\",[true,null],{\"k\":\"v\"}]}";
    std::string out = "{";
    for (int i = 0;; i++) {
        size_t without = out.size() + tail.size();
        // Stops at the first run that brings the size no closer; a tie keeps the shorter text. For
        // target 100, the brace and tail make 53 bytes, run 0 adds 47 to reach exactly 100, and
        // run 1 would overshoot.
        if (distance(without + member_group(i).size(), target) >= distance(without, target)) break;
        out += member_group(i);
    }
    return out + tail;
}

} // namespace

std::string corpus_dir(void) {
    const char *dir = std::getenv("QOR_CORPUS_DIR");
    // A variable that is set but empty counts as unset.
    if (dir != nullptr && dir[0] != '\0') return dir;
    return QOR_CORPUS_DIR;
}

std::vector<bench_document> corpus_documents(void) {
    std::vector<bench_document> documents;
    std::string dir = corpus_dir();
    std::string missing;
    // Checks all the files before reading one, so that the message can name every missing file at
    // once.
    for (const char *file : CORPUS_FILES) {
        if (!std::ifstream(dir + "/" + file)) missing += std::string(" ") + file;
    }
    if (!missing.empty()) {
        fail("the benchmark documents" + missing + " are missing from " + dir +
             ": get them with 'bash scripts/fetch-corpus.sh', or set QOR_CORPUS_DIR to a directory that holds them");
    }
    for (const char *file : CORPUS_FILES) {
        documents.push_back(with_keys(stem(file), read_file(dir + "/" + file)));
    }
    return documents;
}

std::vector<bench_document> integer_copies(const std::vector<bench_document> &documents) {
    std::vector<bench_document> copies;
    for (const bench_document &document : documents) {
        std::string bytes = integer_only(document.bytes);
        // A text that integer_only leaves unchanged gets no copy. Keys are searched afresh because
        // cutting can change them: a member 12.5 becomes 12 and may now be the number_key.
        if (bytes != document.bytes) copies.push_back(with_keys(document.name + "-int", bytes));
    }
    return copies;
}

std::vector<bench_document> generated_documents(void) {
    return {with_keys("small-100B", generated_object(100)), with_keys("small-1KB", generated_object(1000))};
}

std::vector<bench_document> dense_documents(void) {
    const size_t size = 1 << 20;
    std::string numbers = dense_object(size, [](repeatable *random, std::string *out) {
        *out += "[";
        for (int i = 0; i < 8; i++) {
            if (i != 0) *out += ",";
            dense_number(random, out);
        }
        *out += "]";
    });
    auto strings_of = [](const char *const *pieces, uint32_t count, int longest) {
        // Captures by copy, since the returned closure outlives the parameters of the outer one.
        // The piece arrays behind the pointer are static.
        return [=](repeatable *random, std::string *out) {
            *out += "{";
            for (int i = 0; i < 4; i++) {
                if (i != 0) *out += ",";
                *out += "\"k" + std::to_string(i) + "\":";
                // Draws from 1 to `longest` pieces, so no string is empty.
                dense_string(random, out, 1 + static_cast<int>(random->below(static_cast<uint32_t>(longest))), pieces,
                             count);
            }
            *out += "}";
        };
    };
    std::string strings = dense_object(size, strings_of(ASCII_PIECES, std::size(ASCII_PIECES), 16));
    std::string escapes = dense_object(size, strings_of(ESCAPE_PIECES, std::size(ESCAPE_PIECES), 24));
    std::string utf8 = dense_object(size, strings_of(UTF8_PIECES, std::size(UTF8_PIECES), 24));
    return {document_of("numbers-dense", numbers), document_of("strings-dense", strings),
            document_of("escapes-dense", escapes), document_of("utf8-dense", utf8)};
}

bench_document document_of(std::string name, std::string bytes) { return with_keys(std::move(name), std::move(bytes)); }

std::vector<bench_document> all_documents(void) {
    std::vector<bench_document> documents = generated_documents();
    std::vector<bench_document> corpus = corpus_documents();
    std::vector<bench_document> copies = integer_copies(corpus);
    documents.insert(documents.end(), corpus.begin(), corpus.end());
    documents.insert(documents.end(), copies.begin(), copies.end());
    return documents;
}

std::string integer_only(const std::string &json) {
    std::string out;
    // Cutting only removes bytes, so the output never outgrows this.
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        char c = json[i];
        if (c == '"') {
            // A backslash skips the byte after it too, so an escaped quote does not end the
            // string, and digits inside strings are never seen as numbers.
            size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            // In an unterminated string the two-byte skip can step past the end; this brings it
            // back to the size.
            end = end < json.size() ? end + 1 : json.size();
            out.append(json, i, end - i);
            i = end;
        } else if (c == '-' || is_digit(c)) {
            size_t end = skip_digits(json, i + 1);
            // Only the sign and integer digits are written; the steps below just move `end` past
            // the rest. For "-12.5e3", "-12" is copied, then ".5" and "e3" are skipped. The value
            // is not preserved: "1e5" becomes "1".
            out.append(json, i, end - i);
            if (end < json.size() && json[end] == '.') end = skip_digits(json, end + 1);
            if (end < json.size() && (json[end] == 'e' || json[end] == 'E')) {
                end++;
                if (end < json.size() && (json[end] == '+' || json[end] == '-')) end++;
                end = skip_digits(json, end);
            }
            i = end;
        } else {
            // Punctuation, whitespace and literals pass through bytewise. The "e" of true lands
            // here, as an exponent is looked for only right after a number's digits.
            out += c;
            i++;
        }
    }
    return out;
}
