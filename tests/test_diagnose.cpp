// SPDX-License-Identifier: MIT
// Where and why a text is not JSON (json/diagnose.h). The tables give each
// reason the offset it must get; the sweeps (DiagnoseSweeps, the long
// label) put each fault at every offset of a block at several depths, cut
// texts at every byte against an unreadable page, and hold random and
// mutated texts to a prefix checker of this file's own. Everywhere, the
// standard validate of every block kernel must refuse exactly the texts
// with a fault.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/diagnose.h"
#include "json/engine.h"
#include "guard_page.h"
#include "runtime/runtime.h"
#include "support.h"

namespace {

#ifndef QOR_AGREEMENT_SHARE
#define QOR_AGREEMENT_SHARE 1
#endif

json_text text_of_bytes(const std::string &bytes) {
    return {reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int64_t>(bytes.size())};
}

json_fault fault_of(json_text text) {
    json_fault fault{-1, QORJ_NO_FAULT};
    EXPECT_TRUE(standard_fault(text, &fault));
    return fault;
}

bool ends_too_early(qorj_reason reason) {
    switch (reason) {
    case QORJ_EMPTY_TEXT:
    case QORJ_END_IN_STRING:
    case QORJ_END_IN_NUMBER:
    case QORJ_END_IN_LITERAL:
    case QORJ_END_IN_CONTAINER: return true;
    default: return false;
    }
}

// The kernels whose standard validate says otherwise than the fault found
// (refused exactly when there is one), by name; "" when all agree.
std::string kernels_disagreeing(const rt_string *text, const json_fault &fault) {
    std::string names;
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        qorj_reader reader{QORJ_STANDARD, {}, 0};
        qorj_status status = qorj_validate(text->data, static_cast<size_t>(text->len), &reader);
        if ((status == QORJ_OK) != (fault.reason == QORJ_NO_FAULT)) {
            names += std::string(names.empty() ? "" : " ") + block_kernel_name(k);
        }
    }
    use_block_kernel(-1);
    return names;
}

struct fault_case {
    std::string text;
    int64_t offset;
    qorj_reason reason;
};

// Checks each text's fault, and that every kernel's validate agrees,
// reporting the first few that do not.
void expect_faults(const std::vector<fault_case> &cases) {
    int failures = 0;
    for (const fault_case &c : cases) {
        exact_text text(c.text);
        json_fault got = fault_of(text_of(text.get()));
        std::string kernels = kernels_disagreeing(text.get(), got);
        if ((got.offset != c.offset || got.reason != c.reason || !kernels.empty()) && failures++ < 10) {
            ADD_FAILURE() << "«" << printable(c.text) << "»: reason " << got.reason << " at " << got.offset
                          << " where " << c.reason << " at " << c.offset
                          << (kernels.empty() ? "" : "; validate differs on " + kernels);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(Diagnose, EachReason) {
    expect_faults({
        // Values and what may follow them.
        {"True", 0, QORJ_EXPECTED_VALUE},
        {"\xEF\xBB\xBF[]", 0, QORJ_EXPECTED_VALUE},
        {"[1,]", 3, QORJ_EXPECTED_VALUE},
        {"{\"a\":}", 5, QORJ_EXPECTED_VALUE},
        {"[,1]", 1, QORJ_EXPECTED_VALUE},
        {"'a'", 0, QORJ_EXPECTED_VALUE},
        {"+1", 0, QORJ_EXPECTED_VALUE},
        {".5", 0, QORJ_EXPECTED_VALUE},
        {"\v1", 0, QORJ_EXPECTED_VALUE},
        {"\xFF", 0, QORJ_EXPECTED_VALUE},
        {"[1 2]", 3, QORJ_EXPECTED_ARRAY_COMMA},
        {"[1}", 2, QORJ_EXPECTED_ARRAY_COMMA},
        {"[0x", 2, QORJ_EXPECTED_ARRAY_COMMA},
        {"[truex]", 5, QORJ_EXPECTED_ARRAY_COMMA},
        {"[\"a\":1]", 4, QORJ_EXPECTED_ARRAY_COMMA},
        {"{\"a\":1]", 6, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\":1 \"b\":2}", 7, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\":1.5.}", 8, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\" 1}", 5, QORJ_EXPECTED_COLON},
        {"{\"a\",1}", 4, QORJ_EXPECTED_COLON},
        {"{,}", 1, QORJ_EXPECTED_KEY},
        {"{a:1}", 1, QORJ_EXPECTED_KEY},
        {"{\"a\":1,}", 7, QORJ_EXPECTED_KEY},
        {"{1:2}", 1, QORJ_EXPECTED_KEY},
        {"1 2", 2, QORJ_TRAILING_CONTENT},
        {"0x", 1, QORJ_TRAILING_CONTENT},
        {"[1]]", 3, QORJ_TRAILING_CONTENT},
        {"{}{}", 2, QORJ_TRAILING_CONTENT},
        {"1\f", 1, QORJ_TRAILING_CONTENT},
        {"1.5.2", 3, QORJ_TRAILING_CONTENT},
        {"1e5e5", 3, QORJ_TRAILING_CONTENT},
        {"truex", 4, QORJ_TRAILING_CONTENT},
        // Texts that end too early.
        {"", 0, QORJ_EMPTY_TEXT},
        {"  ", 2, QORJ_EMPTY_TEXT},
        {" \t\r\n", 4, QORJ_EMPTY_TEXT},
        {"\"abc", 4, QORJ_END_IN_STRING},
        {"\"a\\", 3, QORJ_END_IN_STRING},
        {"\"\\u12", 5, QORJ_END_IN_STRING},
        {"\"\xC3", 2, QORJ_END_IN_STRING},
        {"\"\xF0\x9F\x98", 4, QORJ_END_IN_STRING},
        {"{\"ab", 4, QORJ_END_IN_STRING},
        {"-", 1, QORJ_END_IN_NUMBER},
        {"1.", 2, QORJ_END_IN_NUMBER},
        {"1e", 2, QORJ_END_IN_NUMBER},
        {"[1E-", 4, QORJ_END_IN_NUMBER},
        {"tru", 3, QORJ_END_IN_LITERAL},
        {"[fals", 5, QORJ_END_IN_LITERAL},
        {"n", 1, QORJ_END_IN_LITERAL},
        {"[", 1, QORJ_END_IN_CONTAINER},
        {"[1", 2, QORJ_END_IN_CONTAINER},
        {"[1,", 3, QORJ_END_IN_CONTAINER},
        {"{\"a\"", 4, QORJ_END_IN_CONTAINER},
        {"{\"a\":", 5, QORJ_END_IN_CONTAINER},
        {"{\"a\":[true] ", 12, QORJ_END_IN_CONTAINER},
        // Strings.
        {"\"a\\x\"", 3, QORJ_BAD_ESCAPE},
        {"\"\\U0041\"", 2, QORJ_BAD_ESCAPE},
        {"\"\\'\"", 2, QORJ_BAD_ESCAPE},
        {"\"\\\x01\"", 2, QORJ_BAD_ESCAPE},
        {"\"\\u12G4\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\u12\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\u\"", 3, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\u123g\"", 6, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\uD834\\uDD1\"", 12, QORJ_BAD_UNICODE_ESCAPE},
        {"\"a\tb\"", 2, QORJ_CONTROL_IN_STRING},
        {"\"a\nb\"", 2, QORJ_CONTROL_IN_STRING},
        {std::string("\"\0\"", 3), 1, QORJ_CONTROL_IN_STRING},
        {"[\"\x1F\"]", 2, QORJ_CONTROL_IN_STRING},
        {"\"\xC3(", 2, QORJ_BAD_UTF8},
        {"\"\xC3\"", 2, QORJ_BAD_UTF8},
        {"\"\xE0\x80", 2, QORJ_BAD_UTF8},
        {"\"\xE0\xA0(\"", 3, QORJ_BAD_UTF8},
        {"\"\xED\xA0\x80\"", 2, QORJ_BAD_UTF8},
        {"\"\xF0\x8F\xBF\xBF\"", 2, QORJ_BAD_UTF8},
        {"\"\xF4\x90\x80\x80\"", 2, QORJ_BAD_UTF8},
        {"\"\xF0\x9F\x98(\"", 4, QORJ_BAD_UTF8},
        {"\"\x80\"", 1, QORJ_BAD_UTF8},
        {"\"\xC0\xAF\"", 1, QORJ_BAD_UTF8},
        {"\"\xC1\xBF\"", 1, QORJ_BAD_UTF8},
        {"\"\xF5\x80\x80\x80\"", 1, QORJ_BAD_UTF8},
        {"\"\xFF\"", 1, QORJ_BAD_UTF8},
        // Numbers.
        {"01", 1, QORJ_LEADING_ZERO},
        {"[01]", 2, QORJ_LEADING_ZERO},
        {"-01", 2, QORJ_LEADING_ZERO},
        {"00", 1, QORJ_LEADING_ZERO},
        {"-a", 1, QORJ_NO_DIGIT},
        {"--1", 1, QORJ_NO_DIGIT},
        {"-.5", 1, QORJ_NO_DIGIT},
        {"1.e", 2, QORJ_NO_DIGIT},
        {"[1.]", 3, QORJ_NO_DIGIT},
        {"1e+x", 3, QORJ_NO_DIGIT},
        {"1ex", 2, QORJ_NO_DIGIT},
        {"1e+-1", 3, QORJ_NO_DIGIT},
        {"-Infinity", 1, QORJ_NO_DIGIT},
        // Literals.
        {"trux", 3, QORJ_BAD_LITERAL},
        {"nulL", 3, QORJ_BAD_LITERAL},
        {"[fx]", 2, QORJ_BAD_LITERAL},
        {"{\"a\":nope}", 6, QORJ_BAD_LITERAL},
    });
}

TEST(Diagnose, JsonTextsHaveNoFault) {
    std::vector<fault_case> cases;
    for (const char *text : {"0", "-0", "1.5e-3", "1E+400", "true", "false", "null", "\"\"", " [ ] ", "{}",
                             "\"\\ud800\"", "\"\\uDC00\\u0041\\/\\b\\f\\n\\r\\t\"",
                             "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\"",
                             "{\"a\":[1,{\"b\":null}],\"c\":\"d\"}\r\n", "[[[[]]],{}]"}) {
        cases.push_back({text, static_cast<int64_t>(strlen(text)), QORJ_NO_FAULT});
    }
    expect_faults(cases);
}

// Past the levels kept without the heap, and across the 64-level words, in
// either kind of container.
TEST(Diagnose, DeepNesting) {
    std::string objects;
    for (int i = 0; i < 5000; i++) objects += "{\"k\":";
    objects += "[1]" + std::string(5000, '}');
    const auto length = static_cast<int64_t>(objects.size());
    expect_faults({
        {std::string(100000, '['), 100000, QORJ_END_IN_CONTAINER},
        {std::string(100000, '[') + std::string(100000, ']'), 200000, QORJ_NO_FAULT},
        {std::string(100000, '[') + std::string(100001, ']'), 200000, QORJ_TRAILING_CONTENT},
        {std::string(100000, '[') + std::string(99999, ']') + "}", 199999, QORJ_EXPECTED_ARRAY_COMMA},
        {objects, length, QORJ_NO_FAULT},
        {objects.substr(0, objects.size() - 1) + "]", length - 1, QORJ_EXPECTED_OBJECT_COMMA},
    });
}

// A refused allocation for the open containers past the first 1024 levels:
// false, and the fault left as it was.
TEST(Diagnose, OutOfMemory) {
    const std::string deep = std::string(3000, '[') + "1" + std::string(3000, ']') + "x";
    int64_t refused = 0;
    for (int64_t n = 1;; n++) {
        ASSERT_LT(n, 100) << "no end to the allocations";
        json_fault fault{-7, QORJ_NO_FAULT};
        heap_fail_from(n);
        bool done = standard_fault(text_of_bytes(deep), &fault);
        heap_fail_from(0);
        if (done) {
            EXPECT_EQ(fault.offset, 6001);
            EXPECT_EQ(fault.reason, QORJ_TRAILING_CONTENT);
            break;
        }
        refused++;
        EXPECT_EQ(fault.offset, -7);
    }
    EXPECT_GT(refused, 0);
}

// ---- A prefix checker of this file's own -------------------------------------
// Whether bytes begin some JSON text, one byte at a time: a state for each
// place in the grammar, a string of the open containers, and for each state
// the bytes it takes. It says why it refuses a byte, and why a text that
// ends where it is is not JSON.
class prefix_checker {
public:
    qorj_reason feed(unsigned char c) {
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        bool digit = c >= '0' && c <= '9';
        switch (state_) {
        case VALUE:
            if (space) return QORJ_NO_FAULT;
            return begin_value(c);
        case FIRST_ITEM:
            if (space) return QORJ_NO_FAULT;
            if (c == closer()) return close();
            state_ = open_.back() == '{' ? KEY : VALUE;
            return feed(c);
        case KEY:
            if (space) return QORJ_NO_FAULT;
            if (c != '"') return QORJ_EXPECTED_KEY;
            state_ = STRING;
            in_key_ = true;
            return QORJ_NO_FAULT;
        case COLON:
            if (space) return QORJ_NO_FAULT;
            if (c != ':') return QORJ_EXPECTED_COLON;
            state_ = VALUE;
            return QORJ_NO_FAULT;
        case AFTER_VALUE:
            if (space) return QORJ_NO_FAULT;
            if (open_.empty()) return QORJ_TRAILING_CONTENT;
            if (c == closer()) return close();
            if (c != ',') return open_.back() == '{' ? QORJ_EXPECTED_OBJECT_COMMA : QORJ_EXPECTED_ARRAY_COMMA;
            state_ = open_.back() == '{' ? KEY : VALUE;
            return QORJ_NO_FAULT;
        case STRING: return string_byte(c);
        case ESCAPE:
            if (c == 'u') {
                state_ = HEX;
                hex_left_ = 4;
            } else if (std::string("\"\\/bfnrt").find(static_cast<char>(c)) != std::string::npos) {
                state_ = STRING;
            } else {
                return QORJ_BAD_ESCAPE;
            }
            return QORJ_NO_FAULT;
        case HEX:
            if (!isxdigit(c)) return QORJ_BAD_UNICODE_ESCAPE;
            if (--hex_left_ == 0) state_ = STRING;
            return QORJ_NO_FAULT;
        case UTF8_TAIL:
            if (c < tail_low_ || c > tail_high_) return QORJ_BAD_UTF8;
            tail_low_ = 0x80;
            tail_high_ = 0xBF;
            if (--tail_left_ == 0) state_ = STRING;
            return QORJ_NO_FAULT;
        case MINUS:
            if (!digit) return QORJ_NO_DIGIT;
            state_ = c == '0' ? ZERO : INTEGER;
            return QORJ_NO_FAULT;
        case ZERO:
            if (digit) return QORJ_LEADING_ZERO;
            return after_digits(c, true);
        case INTEGER:
            if (digit) return QORJ_NO_FAULT;
            return after_digits(c, true);
        case POINT:
        case EXPONENT_SIGN:
            if (!digit) return QORJ_NO_DIGIT;
            state_ = state_ == POINT ? FRACTION : EXPONENT;
            return QORJ_NO_FAULT;
        case FRACTION:
            if (digit) return QORJ_NO_FAULT;
            return after_digits(c, false);
        case EXPONENT_MARK:
            if (c == '+' || c == '-') state_ = EXPONENT_SIGN;
            else if (digit) state_ = EXPONENT;
            else return QORJ_NO_DIGIT;
            return QORJ_NO_FAULT;
        case EXPONENT:
            if (digit) return QORJ_NO_FAULT;
            state_ = AFTER_VALUE;
            return feed(c);
        case LITERAL:
            if (c != static_cast<unsigned char>(*literal_rest_)) return QORJ_BAD_LITERAL;
            if (*++literal_rest_ == '\0') state_ = AFTER_VALUE;
            return QORJ_NO_FAULT;
        }
        return QORJ_NO_FAULT;
    }

    // Why the bytes taken are not a JSON text; QORJ_NO_FAULT when they are.
    qorj_reason at_end() const {
        switch (state_) {
        case STRING:
        case ESCAPE:
        case HEX:
        case UTF8_TAIL: return QORJ_END_IN_STRING;
        case MINUS:
        case POINT:
        case EXPONENT_MARK:
        case EXPONENT_SIGN: return QORJ_END_IN_NUMBER;
        case LITERAL: return QORJ_END_IN_LITERAL;
        case VALUE: return open_.empty() ? QORJ_EMPTY_TEXT : QORJ_END_IN_CONTAINER;
        case FIRST_ITEM:
        case KEY:
        case COLON: return QORJ_END_IN_CONTAINER;
        default: return open_.empty() ? QORJ_NO_FAULT : QORJ_END_IN_CONTAINER;
        }
    }

private:
    enum state {
        VALUE, FIRST_ITEM, KEY, COLON, AFTER_VALUE, STRING, ESCAPE, HEX, UTF8_TAIL,
        MINUS, ZERO, INTEGER, POINT, FRACTION, EXPONENT_MARK, EXPONENT_SIGN, EXPONENT, LITERAL,
    };
    state state_ = VALUE;
    std::string open_; // '[' or '{' for each open container, innermost last
    bool in_key_ = false;
    int hex_left_ = 0;
    int tail_left_ = 0;
    unsigned char tail_low_ = 0x80, tail_high_ = 0xBF;
    const char *literal_rest_ = nullptr;

    char closer() const { return open_.empty() ? '\0' : open_.back() == '{' ? '}' : ']'; }

    qorj_reason close() {
        open_.pop_back();
        state_ = AFTER_VALUE;
        return QORJ_NO_FAULT;
    }

    qorj_reason begin_value(unsigned char c) {
        switch (c) {
        case '[':
        case '{':
            open_ += static_cast<char>(c);
            state_ = FIRST_ITEM;
            return QORJ_NO_FAULT;
        case '"':
            state_ = STRING;
            in_key_ = false;
            return QORJ_NO_FAULT;
        case '-': state_ = MINUS; return QORJ_NO_FAULT;
        case '0': state_ = ZERO; return QORJ_NO_FAULT;
        case 't': literal_rest_ = "rue"; break;
        case 'f': literal_rest_ = "alse"; break;
        case 'n': literal_rest_ = "ull"; break;
        default:
            if (c < '1' || c > '9') return QORJ_EXPECTED_VALUE;
            state_ = INTEGER;
            return QORJ_NO_FAULT;
        }
        state_ = LITERAL;
        return QORJ_NO_FAULT;
    }

    // A byte after the digits of the integer or fraction part.
    qorj_reason after_digits(unsigned char c, bool point_allowed) {
        if (point_allowed && c == '.') state_ = POINT;
        else if (c == 'e' || c == 'E') state_ = EXPONENT_MARK;
        else {
            state_ = AFTER_VALUE;
            return feed(c);
        }
        return QORJ_NO_FAULT;
    }

    // Well-formed UTF-8 after Unicode's table of byte sequences.
    qorj_reason string_byte(unsigned char c) {
        if (c == '"') state_ = in_key_ ? COLON : AFTER_VALUE;
        else if (c == '\\') state_ = ESCAPE;
        else if (c < 0x20) return QORJ_CONTROL_IN_STRING;
        else if (c >= 0x80) {
            tail_low_ = 0x80;
            tail_high_ = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) tail_left_ = 1;
            else if (c >= 0xE0 && c <= 0xEF) tail_left_ = 2;
            else if (c >= 0xF0 && c <= 0xF4) tail_left_ = 3;
            else return QORJ_BAD_UTF8;
            if (c == 0xE0) tail_low_ = 0xA0;
            if (c == 0xED) tail_high_ = 0x9F;
            if (c == 0xF0) tail_low_ = 0x90;
            if (c == 0xF4) tail_high_ = 0x8F;
            state_ = UTF8_TAIL;
        }
        return QORJ_NO_FAULT;
    }
};

// The checker's answer for a whole text: the first byte it refuses, or
// the length and why the text, ending there, is not JSON.
json_fault checked_fault(const std::string &bytes) {
    prefix_checker checker;
    for (size_t i = 0; i < bytes.size(); i++) {
        qorj_reason refused = checker.feed(static_cast<unsigned char>(bytes[i]));
        if (refused != QORJ_NO_FAULT) return {static_cast<int64_t>(i), refused};
    }
    return {static_cast<int64_t>(bytes.size()), checker.at_end()};
}

// The checker itself, on the table's texts, so that a mistake of its own
// does not pass for the engine's.
TEST(Diagnose, PrefixCheckerOnTheTable) {
    const fault_case cases[] = {
        {"[01]", 2, QORJ_LEADING_ZERO},       {"0x", 1, QORJ_TRAILING_CONTENT}, {"[0x", 2, QORJ_EXPECTED_ARRAY_COMMA},
        {"1.e", 2, QORJ_NO_DIGIT},            {"tru", 3, QORJ_END_IN_LITERAL},  {"trux", 3, QORJ_BAD_LITERAL},
        {"{,}", 1, QORJ_EXPECTED_KEY},        {"{\"a\" 1}", 5, QORJ_EXPECTED_COLON}, {"  ", 2, QORJ_EMPTY_TEXT},
        {"\"\xE0\x80", 2, QORJ_BAD_UTF8},     {"\"\\u12G4\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"[1,]", 3, QORJ_EXPECTED_VALUE},     {"[1", 2, QORJ_END_IN_CONTAINER}, {"-1.5e+3", 7, QORJ_NO_FAULT},
        {"{\"a\":[]}", 8, QORJ_NO_FAULT},
    };
    for (const fault_case &c : cases) {
        json_fault checked = checked_fault(c.text);
        EXPECT_EQ(checked.offset, c.offset) << printable(c.text);
        EXPECT_EQ(checked.reason, c.reason) << printable(c.text);
    }
}

// ---- Sweeps ----------------------------------------------------------------------

// A value's place in a text: what comes before it, and how the reasons
// that depend on the place read there.
struct place {
    const char *name;
    std::string before;
    char innermost; // '[', '{' or 0 at the top level
};

// The reason a fault of the value alone at the top level gives in `where`.
qorj_reason reason_in(const place &where, qorj_reason top_level) {
    if (where.innermost == 0) return top_level;
    switch (top_level) {
    case QORJ_TRAILING_CONTENT:
        return where.innermost == '{' ? QORJ_EXPECTED_OBJECT_COMMA : QORJ_EXPECTED_ARRAY_COMMA;
    case QORJ_NO_FAULT:
    case QORJ_EMPTY_TEXT: return QORJ_END_IN_CONTAINER;
    default: return top_level;
    }
}

// `n` bytes that a value may follow where the innermost container is an
// array: a string element where there is room for one.
std::string element_filler(size_t n) {
    if (n < 3) return std::string(n, ' ');
    std::string element(n, 'x');
    element[0] = element[n - 2] = '"';
    element[n - 1] = ',';
    return element;
}

std::string nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; i++) s += i % 2 ? "{\"k\":" : "[";
    return s + "[";
}

// Each reason in a value at the top level, in arrays and objects 1 to 1101
// levels deep, after 0 to 64 bytes of filler, so that the fault lands at
// every offset of a block; each also cut right after its fault, and
// followed by more text.
TEST(DiagnoseSweeps, EachReasonAtEveryOffsetOfABlockAndDepth) {
    const fault_case values[] = {
        {"True", 0, QORJ_EXPECTED_VALUE},
        {"\xEF\xBB\xBF" "1", 0, QORJ_EXPECTED_VALUE},
        {"[1,]", 3, QORJ_EXPECTED_VALUE},
        {"[1 2]", 3, QORJ_EXPECTED_ARRAY_COMMA},
        {"{\"a\":1 2}", 7, QORJ_EXPECTED_OBJECT_COMMA},
        {"{\"a\" 1}", 5, QORJ_EXPECTED_COLON},
        {"{,}", 1, QORJ_EXPECTED_KEY},
        {"1 2", 2, QORJ_TRAILING_CONTENT},
        {"0x", 1, QORJ_TRAILING_CONTENT},
        {"\"\\n\"\"", 4, QORJ_TRAILING_CONTENT},
        {"", 0, QORJ_EMPTY_TEXT},
        {"[1.5e3,\"x\",{}]", 14, QORJ_NO_FAULT},
        {"\"ab\\\"", 5, QORJ_END_IN_STRING},
        {"\"\xE2\x82", 3, QORJ_END_IN_STRING},
        {"-", 1, QORJ_END_IN_NUMBER},
        {"1.", 2, QORJ_END_IN_NUMBER},
        {"1e+", 3, QORJ_END_IN_NUMBER},
        {"nul", 3, QORJ_END_IN_LITERAL},
        {"[[1,{}", 6, QORJ_END_IN_CONTAINER},
        {"{\"a\":[", 6, QORJ_END_IN_CONTAINER},
        {"\"a\\x\"", 3, QORJ_BAD_ESCAPE},
        {"\"\\u12G4\"", 5, QORJ_BAD_UNICODE_ESCAPE},
        {"\"\\uABC]\"", 6, QORJ_BAD_UNICODE_ESCAPE},
        {"\"a\tb\"", 2, QORJ_CONTROL_IN_STRING},
        {"\"\xC3(\"", 2, QORJ_BAD_UTF8},
        {"\"\xE0\x80\x80\"", 2, QORJ_BAD_UTF8},
        {"\"\xF0\x9F\x98\x41\"", 4, QORJ_BAD_UTF8},
        {"\"\xFE\"", 1, QORJ_BAD_UTF8},
        {"01", 1, QORJ_LEADING_ZERO},
        {"-00", 2, QORJ_LEADING_ZERO},
        {"-a", 1, QORJ_NO_DIGIT},
        {"1.e", 2, QORJ_NO_DIGIT},
        {"1e+x", 3, QORJ_NO_DIGIT},
        {"trux", 3, QORJ_BAD_LITERAL},
        {"fals e", 4, QORJ_BAD_LITERAL},
    };
    std::vector<place> places = {{"top level", "", 0}, {"array", "[", '['}, {"object", "{\"k\":", '{'}};
    for (int levels : {3, 70, 1100}) places.push_back({"nested", nested(levels), '['});
    std::vector<fault_case> cases;
    for (const place &where : places) {
        for (size_t n = 0; n <= 64; n++) {
            std::string before = where.before + (where.innermost == '[' ? element_filler(n) : std::string(n, ' '));
            const auto base = static_cast<int64_t>(before.size());
            for (const fault_case &value : values) {
                qorj_reason reason = reason_in(where, value.reason);
                int64_t offset = base + value.offset;
                cases.push_back({before + value.text, offset, reason});
                if (ends_too_early(value.reason) || value.reason == QORJ_NO_FAULT) continue;
                cases.push_back({before + value.text.substr(0, static_cast<size_t>(value.offset) + 1), offset, reason});
                cases.push_back({before + value.text + " ]}, \"more\": [1, 2]}", offset, reason});
            }
        }
    }
    if (QOR_AGREEMENT_SHARE > 1) {
        for (size_t i = 0; i < cases.size() / QOR_AGREEMENT_SHARE; i++) cases[i] = cases[i * QOR_AGREEMENT_SHARE];
        cases.resize(cases.size() / QOR_AGREEMENT_SHARE);
    }
    expect_faults(cases);
}

#if defined(__linux__)
// Every start and end of documents, each ending where an unreadable page
// begins: a beginning of a document cut before its value's last byte ends
// too early at its length, and every piece gets the checker's fault.
TEST(DiagnoseSweeps, TextsCutAtEveryByte) {
    const std::string documents[] = {
        "{\"id\":-12.5e3,\"name\":\"a \\\"b\\\" \\u00e9 \xc3\xa9\\\\\",\"tags\":[true,false,null,0,"
        "\"x\\ty\"],\"nested\":{\"k\":[[],{},[1,2,3]],\"s\":\"\xf0\x9f\x98\x80\"}, \"n\":1E400,\n"
        "\"end\":{\"x\":[\"last\", 0.5, true]}}",
        " [ 0 , -0.0e-0 , \"\xe2\x82\xac\\uD834\\uDD1E\" , { } , [ ] , { \"\" : null } ]\r\n",
    };
    int failures = 0;
    for (const std::string &document : documents) {
        at_an_unreadable_page(document, [&](const rt_string *text, const std::string &bytes) {
            json_fault got = fault_of(text_of(text));
            json_fault checked = checked_fault(bytes);
            bool cut = bytes.size() <= document.find_last_not_of(" \t\r\n") &&
                       document.compare(0, bytes.size(), bytes) == 0;
            bool cut_right = !cut || (ends_too_early(got.reason) && got.offset == text->len);
            std::string kernels = kernels_disagreeing(text, got);
            if ((got.offset != checked.offset || got.reason != checked.reason || !cut_right || !kernels.empty()) &&
                failures++ < 10) {
                ADD_FAILURE() << "«" << printable(bytes) << "»: reason " << got.reason << " at " << got.offset
                              << ", the checker's " << checked.reason << " at " << checked.offset
                              << (kernels.empty() ? "" : "; validate differs on " + kernels);
            }
        });
    }
    EXPECT_EQ(failures, 0);
}
#endif

// Reports the text, unless the first few were reported already, when its
// fault differs from the checker's or a kernel's validate disagrees with it.
void compare_with_checker(const std::string &bytes, int *failures) {
    exact_text text(bytes);
    json_fault got = fault_of(text_of(text.get()));
    json_fault checked = checked_fault(bytes);
    std::string kernels = kernels_disagreeing(text.get(), got);
    if ((got.offset != checked.offset || got.reason != checked.reason || !kernels.empty()) && (*failures)++ < 10) {
        ADD_FAILURE() << "«" << printable(bytes) << "»: reason " << got.reason << " at " << got.offset
                      << ", the checker's " << checked.reason << " at " << checked.offset
                      << (kernels.empty() ? "" : "; validate differs on " + kernels);
    }
}

// Every byte in place of each byte of a text with every kind of token, and
// put in before it.
TEST(DiagnoseSweeps, EveryByteInEveryPlace) {
    const std::string text = "{\"a\":[-1.5e+3,0,true,false,null,{}],\"\\u00e9\\n\" :"
                             "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\\/\"}";
    int failures = 0;
    for (size_t at = 0; at <= text.size(); at++) {
        for (int byte = 0; byte < 256; byte++) {
            std::string changed = text;
            if (at < text.size()) {
                changed[at] = static_cast<char>(byte);
                compare_with_checker(changed, &failures);
            }
            compare_with_checker(text.substr(0, at) + static_cast<char>(byte) + text.substr(at), &failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

// A random JSON value with every kind of token and some whitespace.
void random_value(std::mt19937_64 &rng, int depth, std::string &out) {
    static const char *const scalars[] = {
        "0", "-7", "3.25", "-0.5e-3", "1E+9", "12345678901234567890", "true", "false", "null", "\"\"", "\"plain\"",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\u0041\\uD834\\uDD1E\\ud800\"", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
    };
    const char *space = rng() % 4 == 0 ? " \n" : "";
    unsigned kind = depth > 6 ? 2 : static_cast<unsigned>(rng() % 3);
    if (kind == 2) {
        out += scalars[rng() % std::size(scalars)];
        return;
    }
    int items = static_cast<int>(rng() % 4);
    out += kind == 0 ? "[" : "{";
    for (int i = 0; i < items; i++) {
        out += i ? "," : "";
        out += space;
        if (kind == 1) out += rng() % 2 ? "\"k\":" : "\"\\u00e9\" : ";
        random_value(rng, depth + 1, out);
    }
    out += space;
    out += kind == 0 ? "]" : "}";
}

// Random texts, most with a flaw: a byte replaced, put in or taken out,
// the text cut, or short runs of the bytes the grammar cares about; the
// bytes put in are mostly those, else any byte. Each
// gets the checker's fault, and every kernel refuses it exactly then.
TEST(DiagnoseSweeps, RandomAndMutatedTextsAgainstThePrefixChecker) {
    static const char bytes[] = "[]{}\",: \t\\0123456789.eE+-tfnrulsax\x7f\x80\xbf\xc3\xe0\xed\xf0\xf4\xff\x01\x1f";
    const std::string flaws(bytes, sizeof bytes - 1);
    std::mt19937_64 rng(27);
    auto flaw_byte = [&] { return rng() % 4 ? flaws[rng() % flaws.size()] : static_cast<char>(rng()); };
    int failures = 0;
    for (int i = 0; i < 30000 / QOR_AGREEMENT_SHARE; i++) {
        std::string text;
        if (i % 5 == 0) {
            for (size_t n = rng() % 12; n > 0; n--) text += flaw_byte();
        } else {
            random_value(rng, 0, text);
            for (int flaw = i % 5 == 1 ? 0 : 1 + static_cast<int>(rng() % 2); flaw > 0 && !text.empty(); flaw--) {
                size_t at = rng() % text.size();
                switch (rng() % 4) {
                case 0: text[at] = flaw_byte(); break;
                case 1: text.insert(at, 1, flaw_byte()); break;
                case 2: text.erase(at, 1); break;
                default: text.resize(at); break;
                }
            }
        }
        compare_with_checker(text, &failures);
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
