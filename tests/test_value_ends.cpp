// SPDX-License-Identifier: MIT
// A value's answers stop at its end. The walks read whole 64-byte blocks,
// and the block that holds a value's last byte holds what follows it too:
// what a call answers or notes about a value found in a text (where it
// ends, its compact form, its items, the cursor's items, the lenient
// reading's notice) must not depend on that. Each flaw of a table is put
// after a value behind 1 to 130 bytes of whitespace, so that it
// falls at every offset of the value's last block and then in the blocks
// after it, on every kernel and in both readings; whatever the gap, every
// answer must be the one given with the flaw far out of the value's blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api.h"
#include "api_support.h"
#include "support.h"

namespace {

// Values found at /0 of "[VALUE...": containers shorter and longer than a
// block, scalars, and values with a flaw of their own.
const std::vector<std::string> VALUES = {
    "[1]",
    "{\"a\":[true,\"x\"],\"b\":null}",
    "[\"" + std::string(60, 's') + "\",[2,3],{\"c\":-4}]",
    "\"str\"",
    "12",
    "[1.5]",
    "[\"\x01\"]",
    "{\"k\":\"\\u00e9\"}",
};

// What follows the value, after the whitespace: the rest of the text, with
// one flaw in either reading or none.
const std::vector<std::string> TAILS = {
    "]",
    ",\"\\u00e9\"]",      // an escape the readings decode otherwise
    ",\"\x01\"]",         // a raw control byte in a string
    ",\"\\q\"]",          // an escape of no letter JSON has
    ",\"\\u12x4\"]",      // \u without four hex digits
    ",\"\xc3\"]",         // a lead byte with no continuation
    ",\"\xed\xa0\x80\"]", // a surrogate in UTF-8
    ",\"\xff\"]",         // a byte never in UTF-8
    ",1.]",               // a fraction with no digit
    ",1.5]",              // a fraction
    ",-]",                // a lone minus
    ",01]",               // a leading zero
    ",-0]",
    ",1e+]", // an exponent with no digit
    ",1E5]",
    ",12345678901234567890]", // beyond 64 bits
    ",+1]",
    ",trux]", // misspelt literals
    ",nul]",
    "}",           // the wrong closer
    "x]",          // a byte no value starts with
    "\\]",         // a backslash outside strings
    " 1]",         // no separator
    ",\xc3\xa9]",  // UTF-8 outside strings
    ",{\"a\" 1}]", // no ':'
    ",\"open",     // a string the end cuts off
    "",            // the container the end cuts off
};

void add(std::string *verdict, const char *what, int64_t answer) {
    *verdict += std::string(what) + " " + std::to_string(answer) + "; ";
}

void add(std::string *verdict, const char *what, const std::string &answer) {
    *verdict += std::string(what) + " «" + printable(answer) + "»; ";
}

// What a builder's writer wrote, the builder released.
template <typename Writer> std::string written(Writer write) {
    char first[64];
    string_builder out = sb_over(first, sizeof first);
    write(&out);
    return take(sb_take(&out));
}

// Every answer of the engine's internals behind the C API (api/api.h) about
// the value at `at`, in context: where the read of /0 finds it, where it
// ends, its compact form, items and decoded string, places counted from it,
// and what each noted.
void engine_answers(const std::string &bytes, qorj_reading reading, int64_t at, std::string *verdict) {
    exact_bytes exact(bytes);
    json_text t{reinterpret_cast<const unsigned char *>(exact.data()), static_cast<int64_t>(exact.size())};
    const bool standard = reading == QORJ_STANDARD;
    const path_step step{"0", 1, 0};
    const step_path path{&step, 1};
    std::vector<unsigned char> block(paths_block_size(&path, 1));
    const compiled_paths *paths = paths_compile(block.data(), &path, 1);
    api_reader find{standard, false};
    int64_t found = MISS;
    add(verdict, "find_paths", find_paths(t, &find, paths, &found));
    add(verdict, "found", found < 0 ? found : found - at);
    add(verdict, "noted", find.differs);
    api_reader end{standard, false}, compact{standard, false}, items{standard, false}, string{standard, false},
        whole{standard, false};
    int64_t value_end = end_of_value(t, &end, at);
    add(verdict, "end_of_value", value_end < 0 ? value_end : value_end - at);
    add(verdict, "noted", end.differs);
    add(verdict, "write_value", written([&](string_builder *out) { write_value(out, t, &compact, at); }));
    add(verdict, "noted", compact.differs);
    add(verdict, "items_of_value", items_of_value(t, &items, at));
    add(verdict, "noted", items.differs);
    add(verdict, "write_string_value",
        written([&](string_builder *out) { write_string_value(out, t, &string, at); }));
    add(verdict, "noted", string.differs);
    // The whole text is read to its end: it sees the flaw wherever it is.
    int64_t whole_end;
    add(verdict, "validate_text", validate_text(t, &whole, &whole_end));
    add(verdict, "noted", whole.differs);
}

// Every answer of the C API about the value /0 of `bytes`, and about the
// value at `at` with the rest of the text after it as its span (what a
// caller hands over who knows where a value starts, not where it ends).
void api_answers(const std::string &bytes, qorj_reading reading, size_t at, std::string *verdict) {
    exact_bytes whole(bytes);
    compiled_pointers paths({"/0"});
    qorj_value value;
    qorj_reader find{reading, {}, 0};
    add(verdict, "qorj_find", qorj_find(whole.data(), whole.size(), &find, paths.get(), &value));
    add(verdict, "value",
        value.found ? std::to_string(value.kind) + " at " + std::to_string(value.offset - at) + " for " +
                          std::to_string(value.length)
                    : "none");
    add(verdict, "differs", find.lenient_differs);

    exact_bytes rest(bytes.substr(at));
    qorj_reader validate{reading, {}, 0}, items{reading, {}, 0}, minify{reading, {}, 0}, string{reading, {}, 0};
    add(verdict, "qorj_validate", qorj_validate(rest.data(), rest.size(), &validate));
    add(verdict, "differs", validate.lenient_differs);
    size_t count = 0;
    add(verdict, "qorj_items", qorj_items(rest.data(), rest.size(), &items, &count));
    add(verdict, "count", static_cast<int64_t>(count));
    add(verdict, "differs", items.lenient_differs);
    add(verdict, "qorj_minify", minified(rest.data(), rest.size(), &minify));
    add(verdict, "differs", minify.lenient_differs);
    add(verdict, "qorj_as_string", decoded(rest.data(), rest.size(), &string));
    add(verdict, "differs", string.lenient_differs);

    qorj_reader cursor_reader{reading, {}, 0};
    qorj_cursor cursor;
    qorj_status status = qorj_cursor_start(&cursor, rest.data(), rest.size(), &cursor_reader);
    add(verdict, "qorj_cursor_start", status);
    for (qorj_value key, item; status == QORJ_OK;) {
        status = qorj_cursor_next(&cursor, &key, &item);
        if (status != QORJ_OK || !item.found) break;
        add(verdict, "item", std::to_string(item.offset) + " for " + std::to_string(item.length));
    }
    add(verdict, "qorj_cursor_next", status);
    add(verdict, "differs", cursor_reader.lenient_differs);
}

// Everything answered about the value in "[VALUE" + gap + tail, behind
// `lead` bytes of whitespace, in one reading.
std::string verdict_of(const std::string &value, const std::string &tail, int gap, int lead,
                       const named_reading &reading) {
    const std::string text =
        std::string(static_cast<size_t>(lead), ' ') + "[" + value + std::string(static_cast<size_t>(gap), ' ') + tail;
    const size_t at = static_cast<size_t>(lead) + 1;
    std::string verdict;
    engine_answers(text, reading.api, static_cast<int64_t>(at), &verdict);
    api_answers(text, reading.api, at, &verdict);
    return verdict;
}

TEST(ValueEnds, WhatFollowsAValueChangesNoAnswerAboutIt) {
    // Far enough that no block a walk of the value reads holds the flaw.
    const int far = 3 * 64;
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const named_reading &reading : READINGS) {
            for (const std::string &value : VALUES) {
                for (const std::string &tail : TAILS) {
                    const std::string expected = verdict_of(value, tail, far, 0, reading);
                    for (int gap = 1; gap <= 130; gap++) {
                        // The value's start at every offset of the whole
                        // text's blocks, as the gaps go by.
                        int lead = (gap * 5) % 64;
                        std::string got = verdict_of(value, tail, gap, lead, reading);
                        ASSERT_EQ(got, expected)
                            << reading.name << ", " << block_kernel_name(k) << " kernel: [" << printable(value) << " + "
                            << gap << " spaces + " << printable(tail) << " behind " << lead;
                    }
                }
            }
        }
    }
    use_block_kernel(-1);
}

} // namespace
