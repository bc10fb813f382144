// SPDX-License-Identifier: MIT
// The public C API (qorj.h) out of memory, at every allocation point: for
// each call and input, the N-th allocation fails for N = 1, 2, ... until the
// call no longer reaches it. A call that meets the failure gives
// QORJ_OUT_OF_MEMORY with no answer half written, holds nothing afterwards
// (the sanitizer build's leak check), leaves the twenty exports' error
// state alone, and the next call succeeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_support.h"
#include "qor_json.h"
#include "runtime/runtime.h"

namespace {

// What one call gave: its status and its answer, as text.
struct outcome {
    qorj_status status;
    std::string answer;
    // EXPECT_EQ on whole outcomes needs this, so a wrong status and a wrong answer are caught by
    // the same comparison.
    bool operator==(const outcome &) const = default;
};

// GoogleTest finds this by argument lookup and uses it when a comparison fails. Without it the
// outcome would be dumped as raw bytes.
void PrintTo(const outcome &o, std::ostream *os) { *os << "status " << o.status << ", answer «" << o.answer << "»"; }

// Gives one entry per value, in order, each closed by a semicolon: kind, colon and span when
// found, a lone dash when not. Two missing values read "-;-;", so a value that wrongly stays found
// shows up at its own place.
std::string values_of(const std::string &text, const qorj_value *values, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += values[i].found ? std::to_string(values[i].kind) + ":" + span_of(text, values[i]) : "-";
        out += ";";
    }
    return out;
}

// Enough pointers that the matching's room and the positions found leave
// the stack.
std::vector<std::string> many_pointers() {
    // With the loop this makes 85 pointers. The first five suit the shapes in inputs(), while
    // "/p0/x" to "/p79/x" name members that no input has.
    std::vector<std::string> pointers = {"", "/a", "/a/0", "/k40", "/0/b"};
    for (int i = 0; i < 80; i++) pointers.push_back("/p" + std::to_string(i) + "/x");
    return pointers;
}

struct operation {
    const char *name;
    outcome (*call)(const std::string &text, qorj_reading reading);
    // Compared whole with what the call returned, so it also fixes what each output argument must
    // hold after a failure.
    outcome out_of_memory; // with the status, the answer a failed call leaves
};

outcome validate(const std::string &text, qorj_reading reading) {
    // The error starts zeroed, so the "0@0" expected after a failure means that running out of
    // memory is not reported as a fault in the text.
    qorj_reader reader{reading, {}, 0};
    qorj_status status = qorj_validate(text.data(), text.size(), &reader);
    return {status, std::to_string(reader.error.reason) + "@" + std::to_string(reader.error.offset)};
}

outcome minify(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    // The '#' filling makes stray output visible: the answer runs up to the first NUL, or through
    // the whole buffer if there is none. The expected "0 " therefore needs a NUL in the very first
    // byte.
    std::string buffer(text.size() + 100, '#');
    // A starting value the call has to overwrite: after a failure the expected length is 0, not 7.
    size_t length = 7;
    qorj_status status = qorj_minify(text.data(), text.size(), &reader, buffer.data(), buffer.size(), &length);
    return {status, std::to_string(length) + " " + buffer.substr(0, buffer.find('\0'))};
}

outcome minify_alloc(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    // Starts as a non-null address that is no answer, so "null" can only come from the call
    // storing null itself. The same trick serves the two path builders below.
    char *bytes = reinterpret_cast<char *>(&reader);
    size_t length = 7;
    qorj_status status = qorj_minify_alloc(text.data(), text.size(), &reader, &bytes, &length);
    std::string answer = bytes == nullptr ? "null" : std::string(bytes, length);
    qorj_free(bytes);
    return {status, answer + " " + std::to_string(length)};
}

// Ignores the text and the reading, so it does the same work for every input. The strings in
// pointers must outlive the call, since starts only borrows their characters.
outcome paths_new(const std::string &, qorj_reading) {
    std::vector<std::string> pointers = many_pointers();
    std::vector<const char *> starts;
    for (const std::string &p : pointers) starts.push_back(p.c_str());
    qorj_paths *paths = reinterpret_cast<qorj_paths *>(&starts);
    qorj_status status = qorj_paths_new(starts.data(), nullptr, starts.size(), &paths, nullptr);
    std::string answer = paths == nullptr ? "null" : std::to_string(qorj_paths_count(paths));
    qorj_paths_free(paths);
    return {status, answer};
}

outcome paths_from_steps(const std::string &, qorj_reading) {
    std::vector<qorj_step> steps(40, qorj_step{"k", 1, 3});
    // Both paths read the same step array, the first all 40 steps and the second only the first 2,
    // so a successful call counts 2 paths.
    const qorj_step *starts[] = {steps.data(), steps.data()};
    size_t counts[] = {steps.size(), 2};
    qorj_paths *paths = reinterpret_cast<qorj_paths *>(&steps);
    qorj_status status = qorj_paths_from_steps(starts, counts, 2, &paths);
    std::string answer = paths == nullptr ? "null" : std::to_string(qorj_paths_count(paths));
    qorj_paths_free(paths);
    return {status, answer};
}

// The paths are compiled before the failures begin: only the call's own
// allocations are counted.
const compiled_pointers &find_paths() {
    static compiled_pointers paths(many_pointers());
    return paths;
}

// What a find that failed leaves: every value not found.
std::string every_value_missing() {
    std::string answer;
    for (size_t i = 0; i < qorj_paths_count(find_paths().get()); i++) answer += "-;";
    return answer;
}

outcome find(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    size_t count = qorj_paths_count(find_paths().get());
    // Every value is preset as found, so an entry that a failed call skips would print as a span
    // instead of the dash that every_value_missing() expects.
    std::vector<qorj_value> values(count, qorj_value{true, QORJ_OBJECT, 1, 1});
    qorj_status status = qorj_find(text.data(), text.size(), &reader, find_paths().get(), values.data());
    return {status, values_of(text, values.data(), count)};
}

outcome find_path(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    std::vector<qorj_step> steps(40, qorj_step{nullptr, 0, 0});
    qorj_value value{true, QORJ_OBJECT, 1, 1};
    qorj_status status = qorj_find_path(text.data(), text.size(), &reader, steps.data(), steps.size(), &value);
    return {status, values_of(text, &value, 1)};
}

outcome as_string(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    size_t length = 7;
    // A null buffer of size 0 asks for the length alone, and the 7 must become 0 when memory runs
    // out.
    qorj_status status = qorj_as_string(text.data(), text.size(), &reader, nullptr, 0, &length);
    return {status, std::to_string(length)};
}

outcome items(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    // Unlike the lengths above, this 7 is expected to survive a failure: the operations table
    // lists "7", meaning the count is left untouched.
    size_t count = 7;
    qorj_status status = qorj_items(text.data(), text.size(), &reader, &count);
    return {status, std::to_string(count)};
}

outcome cursor(const std::string &text, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    qorj_cursor c;
    qorj_status status = qorj_cursor_start(&c, text.data(), text.size(), &reader);
    std::string answer;
    qorj_value key, value;
    // The status of the last step is kept, so a failure midway ends the loop and is what gets
    // returned. A normal end is QORJ_OK with a value that is not found.
    while (status == QORJ_OK && (status = qorj_cursor_next(&c, &key, &value)) == QORJ_OK && value.found) {
        answer += span_of(text, key) + "=" + span_of(text, value) + ";";
    }
    // Members read before the failure were properly delivered, and how many there are depends on
    // the failing allocation. They are dropped so that one expected answer fits every point.
    return {status, status == QORJ_OUT_OF_MEMORY ? "" : answer};
}

outcome table_fill(const std::string &text, qorj_reading reading) {
    // The text appears twice, once ended by "\n" and once by "\r\n", before a fixed good line.
    // Offsets in the cells count from the start of this joined text, hence values_of gets lines
    // and not text.
    std::string lines = text + "\n" + text + "\r\n{\"a\":[1]}\n";
    // Left uninitialised on purpose of the check: the fields are read and the table freed even
    // after a failure, so the call must set them on every path.
    qorj_table table;
    qorj_status status = qorj_table_fill(lines.data(), lines.size(), reading, find_paths().get(), &table);
    std::string answer = std::to_string(table.rows) + " rows, " + std::to_string(table.bad_rows) + " bad";
    if (table.cells != nullptr) answer += " " + values_of(lines, table.cells, table.rows * table.columns);
    qorj_table_free(&table);
    return {status, answer};
}

// The answer listed for find is a placeholder, since its length depends on the number of compiled
// paths. walk_allocation_points puts in the real one.
const operation operations[] = {
    {"validate", validate, {QORJ_OUT_OF_MEMORY, "0@0"}},
    {"minify", minify, {QORJ_OUT_OF_MEMORY, "0 "}},
    {"minify_alloc", minify_alloc, {QORJ_OUT_OF_MEMORY, "null 0"}},
    {"paths_new", paths_new, {QORJ_OUT_OF_MEMORY, "null"}},
    {"paths_from_steps", paths_from_steps, {QORJ_OUT_OF_MEMORY, "null"}},
    {"find", find, {QORJ_OUT_OF_MEMORY, "(every value missing)"}},
    {"find_path", find_path, {QORJ_OUT_OF_MEMORY, "-;"}},
    {"as_string", as_string, {QORJ_OUT_OF_MEMORY, "0"}},
    {"items", items, {QORJ_OUT_OF_MEMORY, "7"}},
    {"cursor", cursor, {QORJ_OUT_OF_MEMORY, ""}},
    {"table_fill", table_fill, {QORJ_OUT_OF_MEMORY, "0 rows, 0 bad"}},
};

// Texts that make every kind of allocation: open containers past the
// first 1,024 levels (valid, refused and cut off, which each reading reads
// again for the fault), strings and compact forms past the stack's room.
std::vector<std::string> inputs() {
    std::string deep = std::string(1100, '[') + std::string(1100, ']');
    return {
        "",
        "{\"a\":[1,2],\"k40\":\"x\"}",
        deep,
        "{\"a\":" + deep + ",\"k40\":[" + std::string(1100, '{') + "\"x",
        std::string(1100, '[') + "1,]",
        "[\"" + std::string(3000, 'y') + "\\n\"]",
        "\"" + std::string(600, 'z') + "\\u00e9\"",
        "{\"a\":1}x",
    };
}

// Must run before the failures are switched off. The probe is itself an allocation: if a call
// makes 3, then n = 1 to 3 fail inside it, n = 4 fails only the probe, and at n = 5 the probe
// succeeds and the walk ends.
bool injection_reached() {
    void *probe = heap_alloc(1);
    heap_release(probe);
    return probe == nullptr;
}

void walk_allocation_points(const operation &op, const std::string &input, qorj_reading reading, int64_t *met) {
    // Taken with no failure set, this is the yardstick for calls that never meet the failure and
    // for the repeat after each one.
    const outcome normal = op.call(input, reading);
    for (int64_t n = 1;; n++) {
        SCOPED_TRACE(std::string(op.name) + (reading == QORJ_LENIENT ? ", lenient" : ", standard") + ", a " +
                     std::to_string(input.size()) + "-byte text, allocation " + std::to_string(n) + " failing");
        qor_ffi_begin();
        heap_fail_from(n);
        outcome got = op.call(input, reading);
        bool reached = injection_reached();
        // Switched off before any check, so that the repeated call below has its memory again.
        heap_fail_from(0);
        EXPECT_EQ(qor_ffi_has_error(), 0) << "the twenty exports' error state touched";
        if (!reached) {
            EXPECT_EQ(got, normal);
            return;
        }
        if (got.status == QORJ_OUT_OF_MEMORY) {
            *met += 1;
            outcome expected = op.out_of_memory;
            if (op.call == find) expected.answer = every_value_missing();
            EXPECT_EQ(got, expected);
        } else {
            // The call made exactly n - 1 allocations and never met the failure.
            EXPECT_EQ(got, normal);
        }
        EXPECT_EQ(op.call(input, reading), normal) << "the call after a failure";
        // Bounds the walk if a call's allocations never run out; FAIL also returns from this
        // function.
        if (n > 10000) FAIL() << "no end to the allocations";
    }
}

TEST(ApiOutOfMemory, EveryAllocationPointOfEveryCall) {
    find_paths();
    int64_t met = 0;
    for (const operation &op : operations) {
        for (const std::string &input : inputs()) {
            // Makes 11 operations by 8 inputs by 2 readings, 176 walks, all adding to the same
            // counter.
            for (qorj_reading reading : {QORJ_STANDARD, QORJ_LENIENT}) walk_allocation_points(op, input, reading, &met);
        }
    }
    printf("allocation points met: %lld\n", static_cast<long long>(met));
    // If the injection never took effect, each walk would end at n = 1 with a normal outcome and
    // pass. This check catches that.
    EXPECT_GT(met, 0);
}

} // namespace
