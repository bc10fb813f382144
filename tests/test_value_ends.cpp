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

#include "api_support.h"
#include "json/engine.h"
#include "json/host.h"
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

// The place of the value /0 of `text`, as json_find gives it.
int64_t host_find(const rt_string *text, json_reader *reader, int64_t *outcome) {
    json_step step{"0", 1, 0};
    json_path path{&step, 1};
    json_paths *paths = json_paths_new(&path, 1);
    int64_t found = JSON_MISS;
    *outcome = json_find(text, reader, paths, &found);
    json_paths_free(paths);
    return found;
}

// Every answer of the hosts' entries about the value at `at`, places
// counted from it, and what each noted.
void host_answers(const std::string &bytes, json_reading reading, int64_t at, std::string *verdict) {
    exact_text exact(bytes);
    const rt_string *text = exact.get();
    json_reader find{reading, 0};
    int64_t outcome;
    int64_t found = host_find(text, &find, &outcome);
    add(verdict, "json_find", outcome);
    add(verdict, "found", found < 0 ? found : found - at);
    add(verdict, "noted", find.read_otherwise);
    json_reader end{reading, 0}, compact{reading, 0}, items{reading, 0}, string{reading, 0}, whole{reading, 0};
    int64_t value_end = json_value_end(text, &end, at);
    add(verdict, "json_value_end", value_end < 0 ? value_end : value_end - at);
    add(verdict, "noted", end.read_otherwise);
    add(verdict, "json_value_text", take(json_value_text(text, &compact, at)));
    add(verdict, "noted", compact.read_otherwise);
    add(verdict, "json_value_items", json_value_items(text, &items, at));
    add(verdict, "noted", items.read_otherwise);
    add(verdict, "json_value_string", take(json_value_string(text, &string, at)));
    add(verdict, "noted", string.read_otherwise);
    // The whole text is read to its end: it sees the flaw wherever it is.
    add(verdict, "json_validate", json_validate(text, &whole));
    add(verdict, "noted", whole.read_otherwise);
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
                       const reading_pair &reading) {
    const std::string text =
        std::string(static_cast<size_t>(lead), ' ') + "[" + value + std::string(static_cast<size_t>(gap), ' ') + tail;
    const size_t at = static_cast<size_t>(lead) + 1;
    std::string verdict;
    host_answers(text, reading.host, static_cast<int64_t>(at), &verdict);
    api_answers(text, reading.api, at, &verdict);
    return verdict;
}

TEST(ValueEnds, WhatFollowsAValueChangesNoAnswerAboutIt) {
    // Far enough that no block a walk of the value reads holds the flaw.
    const int far = 3 * 64;
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const reading_pair &reading : READINGS) {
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
