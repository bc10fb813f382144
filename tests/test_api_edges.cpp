// SPDX-License-Identifier: MIT
// The public C API (qorj.h) at its edges: where and why a text is not JSON
// (offset, line and column across CRLF lines and multi-byte characters),
// the lenient reading's own faults, NULL arguments, buffers too small,
// malformed pointers, paths as steps, JSON Lines and the table, and what
// the library says of itself.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api_support.h"
#include "json/engine.h"
#include "support.h"

namespace {

// Drives the C functions with tables of small cases and compares status, written output and reader
// error with what is expected. Faults, steps and the table are run under both readings, and faults
// and steps also under each block kernel, because the answer must not depend on which kernel scans
// the bytes. Where two routes lead to one answer, such as a pointer and its steps or a table row
// and a single line, the tests compare the routes with each other. The kernel and the numeric
// locale are shared state, so the tests that change them set them again before they end.
struct fault_case {
    std::string text;
    qorj_reason reason;
    size_t offset, line, column;
};

// Runs one case on each kernel in turn with a new reader, so an error left by one kernel cannot
// pass for the answer of the next. The message is compared by its characters with the one the
// library gives for the reason.
void expect_fault(qorj_reading reading, const fault_case &c) {
    exact_bytes bytes(c.text);
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        qorj_reader reader{reading, {}, 0};
        EXPECT_EQ(qorj_validate(bytes.data(), bytes.size(), &reader), QORJ_NOT_JSON) << printable(c.text);
        const qorj_error &e = reader.error;
        EXPECT_EQ(e.reason, c.reason) << printable(c.text);
        EXPECT_EQ(e.offset, c.offset) << printable(c.text);
        EXPECT_EQ(e.line, c.line) << printable(c.text);
        EXPECT_EQ(e.column, c.column) << printable(c.text);
        EXPECT_STREQ(e.message, qorj_reason_message(c.reason)) << printable(c.text);
    }
    // The kernel choice outlives this function, so without this call later tests would run on
    // whichever kernel the loop chose last.
    use_block_kernel(-1);
}

TEST(ApiFaults, TheStandardReadingSaysWhereAndWhy) {
    const fault_case cases[] = {
        {"[1,\r\n 2,\r\n x]", QORJ_EXPECTED_VALUE, 11, 3, 2},
        {"{\"\xc3\xa9\": 1,\n \"\xc3\xbc\" 2}", QORJ_EXPECTED_COLON, 16, 2, 7},
        {"\"abc", QORJ_END_IN_STRING, 4, 1, 5},
        {"\n\n", QORJ_EMPTY_TEXT, 2, 3, 1},
        {"", QORJ_EMPTY_TEXT, 0, 1, 1},
        {"[\"a\tb\"]", QORJ_CONTROL_IN_STRING, 3, 1, 4},
        {"{\"a\":1}\r\n\r\nx", QORJ_TRAILING_CONTENT, 11, 3, 1},
        {"[\"\xe2\x82\xac\", \"\xe2\x82\"]", QORJ_BAD_UTF8, 11, 1, 12},
        {"\xEF\xBB\xBF{}", QORJ_EXPECTED_VALUE, 0, 1, 1},
        {"[1,\n[2,\n[3,\n", QORJ_END_IN_CONTAINER, 12, 4, 1},
        {"{\"n\": 01}", QORJ_LEADING_ZERO, 7, 1, 8},
    };
    for (const fault_case &c : cases) expect_fault(QORJ_STANDARD, c);
}

// The lenient reading reads every text, but validate says whether it reads
// as one value: the empty text does not, nor a value followed by more, nor
// a value the end of the text cuts off.
TEST(ApiFaults, TheLenientReadingSaysWhyATextIsNotOneValue) {
    // Offsets follow where this reading stops, which is not where a strict reader would complain.
    // "1.5" is the integer 1 followed by content at byte 1, and "[1,2 3]" is reported at the
    // bracket in byte 6, not at the 3 in byte 5. Text cut off inside a string, a literal or a
    // container is reported at its length: "[1,\nfals" has 8 bytes and its second line starts at
    // byte 4, hence column 5.
    const fault_case cases[] = {
        {"", QORJ_EMPTY_TEXT, 0, 1, 1},
        {"{\"a\":1}x", QORJ_TRAILING_CONTENT, 7, 1, 8},
        {"{\"a\":1}\r\n x", QORJ_TRAILING_CONTENT, 10, 2, 2},
        {"[1,2 3]", QORJ_TRAILING_CONTENT, 6, 1, 7},
        {"1.5", QORJ_TRAILING_CONTENT, 1, 1, 2},
        {"\"abc", QORJ_END_IN_STRING, 4, 1, 5},
        {"[\"x\\", QORJ_END_IN_STRING, 4, 1, 5},
        {"tru", QORJ_END_IN_LITERAL, 3, 1, 4},
        {"[1,\nfals", QORJ_END_IN_LITERAL, 8, 2, 5},
        {"{\"a\":t", QORJ_END_IN_LITERAL, 6, 1, 7},
        {"{\"a\":[1,{\"b\":\"x", QORJ_END_IN_STRING, 15, 1, 16},
        {"{\"a", QORJ_END_IN_STRING, 3, 1, 4},
        {"{\"a\":1,\"b", QORJ_END_IN_STRING, 9, 1, 10},
        {"{\"a\"", QORJ_END_IN_CONTAINER, 4, 1, 5},
        {"[[\"x\"],{\"k\"", QORJ_END_IN_CONTAINER, 11, 1, 12},
    };
    for (const fault_case &c : cases) expect_fault(QORJ_LENIENT, c);
    // Whitespace alone reads as null; a value the end cuts short of its
    // closers is closed by it.
    for (const char *one_value : {" ", "[1,", "{\"a\":1", "[", "t   "}) {
        qorj_reader reader{QORJ_LENIENT, {}, 0};
        // "t   " passes where "tru" does not: it has the four bytes that true takes up, whatever
        // the last three are.
        EXPECT_EQ(qorj_validate(one_value, strlen(one_value), &reader), QORJ_OK) << one_value;
        EXPECT_EQ(reader.error.reason, QORJ_NO_FAULT) << one_value;
    }
}

// Every call that reads a text sets the reader's error, so that a fault
// never outlives the call that met it.
TEST(ApiFaults, EachCallSetsTheError) {
    // The one reader is used for a failing call and then a good one, so a stale error would show
    // in the second check.
    qorj_reader reader{QORJ_STANDARD, {}, 0};
    compiled_pointers paths({"/a"});
    qorj_value value;
    EXPECT_EQ(qorj_find("{\"a\":", 5, &reader, paths.get(), &value), QORJ_NOT_JSON);
    EXPECT_EQ(reader.error.reason, QORJ_END_IN_CONTAINER);
    // The value is written even when the text is not JSON, so a caller that ignores the status
    // finds found false, not an uninitialized field.
    EXPECT_FALSE(value.found);
    EXPECT_EQ(qorj_find("{\"a\":2}", 7, &reader, paths.get(), &value), QORJ_OK);
    EXPECT_EQ(reader.error.reason, QORJ_NO_FAULT);
    EXPECT_STREQ(reader.error.message, "");
    // The reader is optional; without one the call still answers and just has nowhere to report
    // details.
    EXPECT_EQ(qorj_find("{\"a\":2}", 7, nullptr, paths.get(), &value), QORJ_OK);
    EXPECT_EQ(value.length, 1u);
}

// Checks that a missing required argument is refused before anything is read or written, then that
// the arguments which may be NULL are accepted.
TEST(ApiArguments, NullWhereSomethingIsRequired) {
    // Starts with a made-up error as a marker. A refused call must leave it alone, which the check
    // for "untouched" relies on.
    qorj_reader reader{QORJ_STANDARD, {QORJ_BAD_LITERAL, "untouched", 9, 9, 9}, 0};
    compiled_pointers paths({"/a"});
    qorj_paths *made = nullptr;
    qorj_value value;
    qorj_cursor cursor;
    qorj_table table;
    char buffer[8];
    size_t length;
    int64_t integer;
    double number;
    bool flag;
    const char *pointer = "/a";
    const qorj_step step{"a", 1, -1};
    const qorj_step *steps = &step;
    size_t one = 1;
    struct call {
        const char *what;
        qorj_status status;
    };
    // The calls run here, in order, as the array is initialized; the loop below only compares
    // their statuses. The remaining arguments are usable, so NULL is what gets a call refused. A
    // NULL buffer is refused here because it comes with a capacity of 4; with capacity 0 it is a
    // legal way to ask for the length.
    const call calls[] = {
        {"validate: text", qorj_validate(nullptr, 1, &reader)},
        {"minify: text", qorj_minify(nullptr, 1, &reader, buffer, sizeof buffer, &length)},
        {"minify: buffer", qorj_minify("1", 1, &reader, nullptr, 4, &length)},
        {"minify: length", qorj_minify("1", 1, &reader, buffer, sizeof buffer, nullptr)},
        {"minify_alloc: answer", qorj_minify_alloc("1", 1, &reader, nullptr, &length)},
        {"paths_new: pointers", qorj_paths_new(nullptr, nullptr, 1, &made, nullptr)},
        {"paths_new: a pointer", qorj_paths_new(&pointer, nullptr, 0, nullptr, nullptr)},
        {"paths_from_steps: steps", qorj_paths_from_steps(nullptr, &one, 1, &made)},
        {"paths_from_steps: counts", qorj_paths_from_steps(&steps, nullptr, 1, &made)},
        {"find: text", qorj_find(nullptr, 3, &reader, paths.get(), &value)},
        {"find: paths", qorj_find("1", 1, &reader, nullptr, &value)},
        {"find: values", qorj_find("1", 1, &reader, paths.get(), nullptr)},
        {"find_path: steps", qorj_find_path("1", 1, &reader, nullptr, 1, &value)},
        {"find_path: value", qorj_find_path("1", 1, &reader, &step, 1, nullptr)},
        {"as_int64", qorj_as_int64("1", 1, &reader, nullptr)},
        {"as_int64: text", qorj_as_int64(nullptr, 1, &reader, &integer)},
        {"as_double", qorj_as_double("1", 1, &reader, nullptr)},
        {"as_double: text", qorj_as_double(nullptr, 1, &reader, &number)},
        {"as_bool", qorj_as_bool("true", 4, &reader, nullptr)},
        {"as_bool: text", qorj_as_bool(nullptr, 4, &reader, &flag)},
        {"as_string: length", qorj_as_string("\"a\"", 3, &reader, buffer, sizeof buffer, nullptr)},
        {"as_string: buffer", qorj_as_string("\"a\"", 3, &reader, nullptr, 4, &length)},
        {"items", qorj_items("[]", 2, &reader, nullptr)},
        {"cursor_start", qorj_cursor_start(nullptr, "[]", 2, &reader)},
        {"cursor_start: text", qorj_cursor_start(&cursor, nullptr, 2, &reader)},
        {"cursor_next", qorj_cursor_next(nullptr, nullptr, &value)},
        {"table_fill: buffer", qorj_table_fill(nullptr, 3, QORJ_STANDARD, paths.get(), &table)},
        {"table_fill: paths", qorj_table_fill("1", 1, QORJ_STANDARD, nullptr, &table)},
        {"table_fill: table", qorj_table_fill("1", 1, QORJ_STANDARD, paths.get(), nullptr)},
    };
    for (const call &c : calls) EXPECT_EQ(c.status, QORJ_NULL_ARGUMENT) << c.what;
    EXPECT_STREQ(reader.error.message, "untouched");
    // No refused call may hand out an object, since nothing here would free it.
    EXPECT_EQ(made, nullptr);

    // NULL with length 0 is the empty text; what may be NULL is.
    EXPECT_EQ(qorj_validate(nullptr, 0, &reader), QORJ_NOT_JSON);
    EXPECT_EQ(reader.error.reason, QORJ_EMPTY_TEXT);
    EXPECT_EQ(qorj_validate("[]", 2, nullptr), QORJ_OK);
    EXPECT_EQ(qorj_paths_count(nullptr), 0u);
    qorj_paths_free(nullptr);
    qorj_free(nullptr);
    qorj_table_free(nullptr);
    qorj_lines lines;
    // Starting a line walk returns no status, so a NULL buffer, even with length 5, can only show
    // up as a walk without lines.
    qorj_lines_start(&lines, nullptr, 5);
    const char *line;
    size_t line_len;
    EXPECT_FALSE(qorj_lines_next(&lines, &line, &line_len, nullptr));
    EXPECT_FALSE(qorj_lines_next(nullptr, &line, &line_len, nullptr));
}

// A buffer too small gets the length needed and not one byte; one byte
// more than the answer is room enough.
TEST(ApiArguments, BuffersTooSmall) {
    struct case_of {
        const char *json;
        qorj_reading reading;
        std::string minified, decoded;
    };
    const case_of cases[] = {
        {" [ 1 , \"a b\" ] ", QORJ_STANDARD, "[1,\"a b\"]", ""},
        {"\"a\\u00e9\\n\"", QORJ_STANDARD, "\"a\\u00e9\\n\"", "a\xc3\xa9\n"},
        {"\"a\\u00e9\\n\"", QORJ_LENIENT, "\"au00e9\\n\"", "au00e9\n"},
        {"[t", QORJ_LENIENT, "[true]", ""},
        {"\"\"", QORJ_STANDARD, "\"\"", ""},
    };
    for (const case_of &c : cases) {
        size_t len = strlen(c.json);
        qorj_reader reader{c.reading, {}, 0};
        // 99 is no case's length, so the check below proves that the call wrote the length.
        size_t length = 99;
        EXPECT_EQ(qorj_minify(c.json, len, &reader, nullptr, 0, &length), QORJ_TOO_SMALL) << c.json;
        EXPECT_EQ(length, c.minified.size()) << c.json;
        // The buffer is larger than the capacity passed, so a write past that capacity changes a
        // '#' here and does not run off the allocation.
        std::string buffer(c.minified.size() + 8, '#');
        // The capacity equals the text without its closing NUL, so it is one short: "[true]" needs
        // 7, not 6.
        EXPECT_EQ(qorj_minify(c.json, len, &reader, buffer.data(), c.minified.size(), &length), QORJ_TOO_SMALL);
        EXPECT_EQ(buffer, std::string(c.minified.size() + 8, '#')) << c.json;
        EXPECT_EQ(qorj_minify(c.json, len, &reader, buffer.data(), c.minified.size() + 1, &length), QORJ_OK);
        EXPECT_EQ(std::string(buffer.c_str()), c.minified) << c.json;
        // This is the first byte beyond the capacity given; the NUL sits just before it.
        EXPECT_EQ(buffer[c.minified.size() + 1], '#') << c.json;
        // Only the cases that are strings have a decoded form; the others stop here.
        if (c.json[0] != '"') continue;
        EXPECT_EQ(qorj_as_string(c.json, len, &reader, nullptr, 0, &length), QORJ_TOO_SMALL) << c.json;
        EXPECT_EQ(length, c.decoded.size()) << c.json;
        std::string room(c.decoded.size() + 8, '#');
        EXPECT_EQ(qorj_as_string(c.json, len, &reader, room.data(), c.decoded.size(), &length), QORJ_TOO_SMALL);
        EXPECT_EQ(room, std::string(c.decoded.size() + 8, '#')) << c.json;
        EXPECT_EQ(qorj_as_string(c.json, len, &reader, room.data(), c.decoded.size() + 1, &length), QORJ_OK);
        // Compared by the length reported, so the check does not depend on where a NUL stands; the
        // terminator is checked on its own next.
        EXPECT_EQ(room.substr(0, length), c.decoded) << c.json;
        EXPECT_EQ(room[length], '\0') << c.json;
        EXPECT_EQ(room[length + 1], '#') << c.json;
    }
    // A text that is not JSON leaves the empty string.
    char buffer[16] = "untouched";
    size_t length = 5;
    // Unlike a buffer too small, which is left untouched, a text that is not JSON writes a NUL at
    // the start and sets the length to 0. With no reader the text is read strictly, so the
    // trailing comma is refused.
    EXPECT_EQ(qorj_minify("[1,]", 4, nullptr, buffer, sizeof buffer, &length), QORJ_NOT_JSON);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0u);
}

// Numbers as C values: exact integers and the nearest double whatever the C
// locale's decimal point (standard), the wrapped integer (lenient).
TEST(ApiValues, NumbersAsCValues) {
    // Status and number are kept separately for the two conversions, because one text can fail as
    // an integer and succeed as a double.
    struct case_of {
        const char *json;
        qorj_reading reading;
        qorj_status int_status;
        int64_t integer;
        qorj_status double_status;
        double number;
    };
    const double infinity = HUGE_VAL;
    // An integer is judged by value, not spelling: 1e3 is 1000 and 1.0 is 1, while 1.5 is out of
    // range, not of the wrong kind. 9223372036854775808 is one past the largest int64_t but still
    // fits a double. A double too large gives infinity with its sign and QORJ_OUT_OF_RANGE, while
    // one too small rounds to zero and is QORJ_OK. The lenient integer wraps modulo 2^64:
    // 12345678901234567890 - 18446744073709551616 = -6101065172474983726.
    const case_of cases[] = {
        {"0", QORJ_STANDARD, QORJ_OK, 0, QORJ_OK, 0.0},
        {" -0 ", QORJ_STANDARD, QORJ_OK, 0, QORJ_OK, -0.0},
        {"1e3", QORJ_STANDARD, QORJ_OK, 1000, QORJ_OK, 1000.0},
        {"1.0", QORJ_STANDARD, QORJ_OK, 1, QORJ_OK, 1.0},
        {"1.5", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OK, 1.5},
        {"0.1", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OK, 0.1},
        {"9223372036854775807", QORJ_STANDARD, QORJ_OK, INT64_MAX, QORJ_OK, 9223372036854775807.0},
        {"-9223372036854775808", QORJ_STANDARD, QORJ_OK, INT64_MIN, QORJ_OK, -9223372036854775808.0},
        {"9223372036854775808", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OK, 9223372036854775808.0},
        {"1e400", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OUT_OF_RANGE, infinity},
        {"-1e400", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OUT_OF_RANGE, -infinity},
        {"1e-400", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OK, 0.0},
        {"2.2250738585072011e-308", QORJ_STANDARD, QORJ_OUT_OF_RANGE, 0, QORJ_OK, 2.2250738585072011e-308},
        {"\"1\"", QORJ_STANDARD, QORJ_WRONG_KIND, 0, QORJ_WRONG_KIND, 0},
        {"01", QORJ_STANDARD, QORJ_NOT_JSON, 0, QORJ_NOT_JSON, 0},
        {"[1]", QORJ_STANDARD, QORJ_WRONG_KIND, 0, QORJ_WRONG_KIND, 0},
        {"1.5", QORJ_LENIENT, QORJ_OK, 1, QORJ_OK, 1.0},
        {"007", QORJ_LENIENT, QORJ_OK, 7, QORJ_OK, 7.0},
        {"12345678901234567890", QORJ_LENIENT, QORJ_OK, -6101065172474983726, QORJ_OK, -6101065172474983726.0},
        {"-", QORJ_LENIENT, QORJ_OK, 0, QORJ_OK, 0.0},
        {"true", QORJ_LENIENT, QORJ_WRONG_KIND, 0, QORJ_WRONG_KIND, 0},
    };
    // A locale whose decimal point is a comma, when the machine has one.
    const char *comma_locale = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C"}) {
        // setlocale returns NULL for a locale the machine lacks. "C" comes last and exists
        // everywhere, so comma_locale is not NULL when it is printed below; in that case the
        // decimal point is an ordinary one and the comma goes untested.
        if ((comma_locale = setlocale(LC_NUMERIC, name)) != nullptr) break;
    }
    for (const case_of &c : cases) {
        qorj_reader reader{c.reading, {}, 0};
        int64_t integer = 0;
        double number = 0;
        EXPECT_EQ(qorj_as_int64(c.json, strlen(c.json), &reader, &integer), c.int_status) << c.json;
        if (c.int_status == QORJ_OK) {
            EXPECT_EQ(integer, c.integer) << c.json;
        }
        EXPECT_EQ(qorj_as_double(c.json, strlen(c.json), &reader, &number), c.double_status) << c.json;
        // The double is written even when it is out of range, as an infinity, so both statuses
        // have a number to compare. The integer is compared only on success.
        if (c.double_status == QORJ_OK || c.double_status == QORJ_OUT_OF_RANGE) {
            EXPECT_EQ(number, c.number) << c.json << " in the locale " << comma_locale;
            // 0.0 and -0.0 compare equal, so the sign needs its own check; " -0 " must keep it.
            EXPECT_EQ(std::signbit(number), std::signbit(c.number)) << c.json;
        }
        // The flag tells whether the lenient reading departed from the standard one. It must stay
        // clear for the standard rows and for true, which both read alike, and be set for the
        // likes of 1.5 read as 1 or 007 read as 7.
        EXPECT_EQ(reader.lenient_differs != 0, c.reading == QORJ_LENIENT && strcmp(c.json, "true") != 0 &&
                                                   strcmp(c.json, "0") != 0)
            << c.json;
    }
    // The locale belongs to the whole process, so it is set back for the tests that follow.
    setlocale(LC_NUMERIC, "C");
}

// A set fails as a whole on one malformed pointer, and the index reported tells which. The rules
// are those of JSON Pointer: a pointer is empty or starts with a slash, and a tilde must be
// followed by 0 or 1. That rules out "b", "/~2", "/a~" and the fragment form "#/a".
TEST(ApiPaths, MalformedPointersAndTheirIndex) {
    const std::vector<std::vector<const char *>> sets = {{"/a", "b", "/c"}, {"/~2"}, {"", "/x", "/a~"}, {"#/a"}};
    const size_t bad_index[] = {1, 0, 2, 0};
    for (size_t i = 0; i < sets.size(); i++) {
        // The pointer starts as its own address, a value that is not NULL, so finding NULL
        // afterwards proves that the failing call wrote it.
        qorj_paths *paths = reinterpret_cast<qorj_paths *>(&paths);
        size_t bad = 99;
        EXPECT_EQ(qorj_paths_new(sets[i].data(), nullptr, sets[i].size(), &paths, &bad), QORJ_BAD_POINTER) << i;
        EXPECT_EQ(bad, bad_index[i]) << i;
        EXPECT_EQ(paths, nullptr) << i;
    }
    // Lengths given: a pointer need not end in a NUL, and NULL with length 0
    // is "", the whole text.
    const char *pointers[] = {"/ab", nullptr};
    // The first length stops "/ab" after two bytes, which makes it "/a". The text holds both keys,
    // so the answer 2 shows that the length was obeyed; 1 would mean that the pointer was read up
    // to its NUL.
    const size_t lengths[] = {2, 0};
    qorj_paths *paths = nullptr;
    ASSERT_EQ(qorj_paths_new(pointers, lengths, 2, &paths, nullptr), QORJ_OK);
    EXPECT_EQ(qorj_paths_count(paths), 2u);
    qorj_value values[2];
    const char text[] = "{\"ab\":1,\"a\":2}";
    ASSERT_EQ(qorj_find(text, strlen(text), nullptr, paths, values), QORJ_OK);
    EXPECT_EQ(span_of(text, values[0]), "2");
    EXPECT_EQ(span_of(text, values[1]), text);
    qorj_paths_free(paths);
}

// Steps answer as the JSON Pointer they spell, compiled or not; a step
// that is both a key and an index takes the one its container asks for.
TEST(ApiPaths, StepsAnswerAsPointers) {
    // The key "b\/" is written with an escape in the JSON but is "b/" once decoded. The step
    // carries the decoded key, and the pointer spells the same key as "b~1".
    const std::string text = "{\"a\":[{\"0\":\"key\"},[\"index\"]],\"b\\/\":{\"\":[null]}}";
    // zero and one carry both a key and an index. In /a/0/0 the first zero meets an array and
    // selects element 0, and the second meets an object and selects the member "0".
    const qorj_step a{"a", 1, -1}, zero{"0", 1, 0}, one{"1", 1, 1}, b{"b/", 2, -1}, empty{"", 0, -1},
        index_only{nullptr, 0, 0}, index_beyond{nullptr, 0, 5};
    // Covers the misses too: /a/5 is beyond an array of two, and /a/1/0/0 tries to step into a
    // string. No steps at all stand for the whole text, as the empty pointer does.
    const std::vector<std::pair<std::vector<qorj_step>, std::string>> cases = {
        {{a, zero, zero}, "/a/0/0"}, {{a, one, zero}, "/a/1/0"}, {{b, empty, index_only}, "/b~1//0"},
        {{a, index_beyond}, "/a/5"}, {{}, ""}, {{a, one, index_only, zero}, "/a/1/0/0"},
    };
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const named_reading &reading : READINGS) {
            for (const auto &c : cases) {
                compiled_pointers pointer({c.second});
                qorj_value by_pointer, by_steps, compiled_steps;
                qorj_reader reader{reading.api, {}, 0};
                // QORJ_OK means that the text was read, not that something was found, so it is
                // asserted for the missing paths as well.
                ASSERT_EQ(qorj_find(text.data(), text.size(), &reader, pointer.get(), &by_pointer), QORJ_OK);
                ASSERT_EQ(qorj_find_path(text.data(), text.size(), &reader, c.first.data(), c.first.size(), &by_steps),
                          QORJ_OK);
                const qorj_step *steps = c.first.data();
                size_t count = c.first.size();
                qorj_paths *paths = nullptr;
                // The function takes arrays of paths and of counts; the addresses of single
                // variables serve as arrays of one.
                ASSERT_EQ(qorj_paths_from_steps(&steps, &count, 1, &paths), QORJ_OK);
                ASSERT_EQ(qorj_find(text.data(), text.size(), &reader, paths, &compiled_steps), QORJ_OK);
                qorj_paths_free(paths);
                EXPECT_EQ(span_of(text, by_steps), span_of(text, by_pointer)) << c.second << " " << reading.name;
                EXPECT_EQ(span_of(text, compiled_steps), span_of(text, by_pointer)) << c.second;
            }
        }
    }
    use_block_kernel(-1);
    // A path of many steps takes its room from the heap.
    std::string deep;
    std::vector<qorj_step> steps;
    for (int i = 0; i < 100; i++) {
        deep += "[";
        steps.push_back({nullptr, 0, 0});
    }
    // One hundred opening brackets, the 7 and one hundred closing ones, so one index step per
    // bracket leads exactly to the number.
    deep += "7" + std::string(100, ']');
    qorj_value value;
    ASSERT_EQ(qorj_find_path(deep.data(), deep.size(), nullptr, steps.data(), steps.size(), &value), QORJ_OK);
    EXPECT_EQ(span_of(deep, value), "7");
}

// Only a newline ends a line, and it ends the line before it without opening another: "a\n" is one
// line and an empty buffer is none.
TEST(ApiLines, LinesOfABuffer) {
    struct case_of {
        std::string buffer;
        std::vector<std::string> lines;
        bool last_unterminated;
    };
    // One carriage return is dropped, and only directly before a newline: "a\r" keeps its own, and
    // "a\r\r\n" keeps the first of two. The last case is given its length of 10 because it
    // contains a NUL, which is an ordinary byte of a line.
    const case_of cases[] = {
        {"", {}, false},
        {"a", {"a"}, true},
        {"a\n", {"a"}, false},
        {"a\r\n", {"a"}, false},
        {"a\r", {"a\r"}, true},
        {"\n", {""}, false},
        {"\r\n\r\n", {"", ""}, false},
        {"a\n\nb", {"a", "", "b"}, true},
        {"a\r\r\nb\r\n", {"a\r", "b"}, false},
        {std::string("{\"a\":1}\n\0\n", 10), {"{\"a\":1}", std::string("\0", 1)}, false},
    };
    for (const case_of &c : cases) {
        exact_bytes bytes(c.buffer);
        qorj_lines lines;
        qorj_lines_start(&lines, bytes.data(), bytes.size());
        std::vector<std::string> got;
        const char *line;
        size_t line_len;
        uint64_t number;
        bool unterminated = false;
        while (qorj_lines_next(&lines, &line, &line_len, &number)) {
            got.emplace_back(line, line_len);
            // Numbers start at 1, so the number equals the count of lines collected so far.
            EXPECT_EQ(number, got.size()) << printable(c.buffer);
            // A line that stops exactly at the end of the buffer had no newline after it. The flag
            // is overwritten for each line, so after the loop it speaks of the last one.
            unterminated = line + line_len == lines.end;
        }
        EXPECT_EQ(got, c.lines) << printable(c.buffer);
        EXPECT_EQ(unterminated, c.last_unterminated) << printable(c.buffer);
        // A finished walk stays finished when it is asked again.
        EXPECT_FALSE(qorj_lines_next(&lines, &line, &line_len, &number));
    }
}

// The table holds each line's answers as qorj_find gives them for the line
// alone, and its fault as qorj_validate gives it, moved to the buffer.
TEST(ApiLines, TheTableAnswersEachLineAsFindDoes) {
    // Mixes the kinds of row: a CRLF ending, an empty line, an escape, spaces around tokens, a
    // record with text after it, an array without the keys sought, and a last line cut short. The
    // fourth line has /u but not /u/n, because its u is an array.
    const std::string buffer = "{\"id\":1,\"u\":{\"n\":\"a\"}}\r\n"
                               "\n"
                               "{\"id\":2.5,\"u\":{\"n\":\"\\u00e9\"}}\n"
                               "  {\"id\": 3, \"u\" : [ ] } \n"
                               "{\"id\":4,\"u\":{\"n\":\"b\"}}x\n"
                               "[1,2]\n"
                               "{\"id\":5";
    const std::vector<std::string> pointers = {"/id", "/u/n", "/u", ""};
    compiled_pointers paths(pointers);
    for (const named_reading &reading : READINGS) {
        exact_bytes bytes(buffer);
        qorj_table table;
        ASSERT_EQ(qorj_table_fill(bytes.data(), bytes.size(), reading.api, paths.get(), &table), QORJ_OK);
        ASSERT_EQ(table.rows, 7u);
        ASSERT_EQ(table.columns, pointers.size());
        qorj_lines lines;
        qorj_lines_start(&lines, bytes.data(), bytes.size());
        const char *line;
        size_t line_len;
        uint64_t number;
        size_t bad = 0, differing = 0;
        while (qorj_lines_next(&lines, &line, &line_len, &number)) {
            size_t row = static_cast<size_t>(number - 1), start = static_cast<size_t>(line - bytes.data());
            std::vector<qorj_value> values(pointers.size());
            // A new reader for each line keeps one line's error and lenient_differs out of the
            // counts for the next.
            qorj_reader reader{reading.api, {}, 0};
            qorj_status status = qorj_find(line, line_len, &reader, paths.get(), values.data());
            bad += status == QORJ_NOT_JSON;
            differing += reader.lenient_differs != 0;
            for (size_t c = 0; c < pointers.size(); c++) {
                // Cells are stored row after row: with four columns, row 2, column 1 is cell 9.
                const qorj_value &cell = table.cells[row * table.columns + c];
                EXPECT_EQ(cell.found, values[c].found) << reading.name << " line " << number << " " << pointers[c];
                // Position and kind are compared only for values that were found.
                if (!cell.found) continue;
                EXPECT_EQ(cell.offset, values[c].offset + start) << reading.name << " line " << number;
                EXPECT_EQ(cell.length, values[c].length) << reading.name << " line " << number;
                EXPECT_EQ(cell.kind, values[c].kind) << reading.name << " line " << number;
            }
            const qorj_error &e = table.errors[row];
            EXPECT_EQ(e.reason, reader.error.reason) << reading.name << " line " << number;
            if (e.reason == QORJ_NO_FAULT) continue;
            EXPECT_EQ(e.offset, reader.error.offset + start) << "line " << number;
            EXPECT_EQ(e.line, number);
            EXPECT_EQ(e.column, reader.error.column) << "line " << number;
        }
        EXPECT_EQ(table.bad_rows, bad) << reading.name;
        EXPECT_EQ(table.differing_rows, differing) << reading.name;
        if (reading.api == QORJ_STANDARD) {
            EXPECT_EQ(bad, 3u); // the empty line, the x after a record, the cut one
        } else {
            EXPECT_GT(differing, 0u);
        }
        qorj_table_free(&table);
        EXPECT_EQ(table.cells, nullptr);
        // Freeing clears the pointers, so a second call on the same table does no harm.
        qorj_table_free(&table);
    }
    qorj_table empty;
    // An empty buffer is a valid table without rows, not an error, and is freed in the same way.
    ASSERT_EQ(qorj_table_fill("", 0, QORJ_STANDARD, paths.get(), &empty), QORJ_OK);
    EXPECT_EQ(empty.rows, 0u);
    qorj_table_free(&empty);
}

// Checks that the header and the linked library agree on the version, that the kernel names match
// the engine's, and that the messages can be told apart.
TEST(ApiLibrary, WhatItSaysOfItself) {
    EXPECT_STREQ(qorj_version(), QOR_JSON_VERSION_STRING);
    std::string built = qorj_kernels();
    EXPECT_EQ(built, block_kernels_built());
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        EXPECT_STREQ(qorj_kernel(), block_kernel_name(k));
        // The spaces put around both sides make this a match of whole names; without them a name
        // that is part of a longer one would pass.
        EXPECT_NE((" " + built + " ").find(std::string(" ") + qorj_kernel() + " "), std::string::npos);
    }
    use_block_kernel(-1);
    std::vector<std::string> messages;
    // Walks the statuses as consecutive numbers up to QORJ_OUT_OF_MEMORY. A status added after it
    // is not covered until this bound moves, and the same goes for the reasons and
    // QORJ_BAD_LITERAL.
    for (int s = QORJ_OK; s <= QORJ_OUT_OF_MEMORY; s++) messages.push_back(qorj_status_message(static_cast<qorj_status>(s)));
    // Starts after QORJ_NO_FAULT because its message is meant to be empty and would fail the check
    // below.
    for (int r = QORJ_NO_FAULT + 1; r <= QORJ_BAD_LITERAL; r++) {
        messages.push_back(qorj_reason_message(static_cast<qorj_reason>(r)));
    }
    for (size_t i = 0; i < messages.size(); i++) {
        EXPECT_FALSE(messages[i].empty()) << i;
        // Compares across the whole list, so a status and a reason may not share a message either.
        for (size_t j = 0; j < i; j++) EXPECT_NE(messages[i], messages[j]);
    }
    // Numbers outside an enumeration get a fixed word, not NULL, so the result can be printed
    // without a check.
    EXPECT_STREQ(qorj_status_message(static_cast<qorj_status>(99)), "unknown");
    EXPECT_STREQ(qorj_reason_message(QORJ_NO_FAULT), "");
    EXPECT_STREQ(qorj_reason_message(QORJ_EXPECTED_ARRAY_COMMA), "expected ',' or ']' after an array element");
    EXPECT_STREQ(qorj_kind_name(QORJ_OBJECT), "object");
    EXPECT_STREQ(qorj_kind_name(static_cast<qorj_kind>(6)), "unknown");
}

} // namespace
