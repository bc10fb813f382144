// SPDX-License-Identifier: MIT
// Every call of the public C API (qorj.h) that reads a text, on texts that
// end where an unreadable page begins, on every kernel and in both
// readings: every prefix and suffix of documents that hold every kind of
// token, so that a text ends inside each. A read past the end faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_support.h"
#include "guard_page.h"
#include "json/engine.h"

#if defined(__linux__)
namespace {

// Every reading call on the `len` bytes at `json`; what they answer is
// held to the references elsewhere: here only that they read no byte
// past the text.
void read_with_every_call(const char *json, size_t len, const qorj_paths *paths, qorj_reading reading) {
    qorj_reader reader{reading, {}, 0};
    qorj_validate(json, len, &reader);
    char buffer[64];
    size_t length;
    qorj_minify(json, len, &reader, buffer, sizeof buffer, &length);
    char *copy = nullptr;
    qorj_minify_alloc(json, len, &reader, &copy, &length);
    qorj_free(copy);
    qorj_value values[8];
    qorj_find(json, len, &reader, paths, values);
    const qorj_step steps[] = {{"a", 1, 1}, {nullptr, 0, 0}};
    qorj_find_path(json, len, &reader, steps, 2, values);
    int64_t integer;
    double number;
    bool flag;
    qorj_as_int64(json, len, &reader, &integer);
    qorj_as_double(json, len, &reader, &number);
    qorj_as_bool(json, len, &reader, &flag);
    qorj_as_string(json, len, &reader, buffer, sizeof buffer, &length);
    qorj_items(json, len, &reader, &length);
    qorj_cursor cursor;
    if (qorj_cursor_start(&cursor, json, len, &reader) == QORJ_OK) {
        qorj_value key, value;
        while (qorj_cursor_next(&cursor, &key, &value) == QORJ_OK && value.found) {
            qorj_minify(json + value.offset, value.length, &reader, buffer, sizeof buffer, &length);
        }
    }
    qorj_lines lines;
    qorj_lines_start(&lines, json, len);
    const char *line;
    while (qorj_lines_next(&lines, &line, &length, nullptr)) qorj_validate(line, length, &reader);
    qorj_table table;
    if (qorj_table_fill(json, len, reading, paths, &table) == QORJ_OK) qorj_table_free(&table);
}

TEST(ApiPages, NoCallReadsPastTheText) {
    const std::string documents[] = {
        "{\"a\":[1,-2.5e+3,\"\\u00e9\\ud83d\\ude00\",true,false,null],\"b\":{\"c\":\"x\\\"y\\\\\"},\"d\":[]}",
        "[\"\xc3\xa9\xe2\x82\xac\", 0, 12345678901234567890, tru, \"a\tb\", {\"k\" 1}, [1.]]",
        "{\"a\":1}\r\n[2,3]\n\"s\"\n\n{\"a\":[true,{\"b\":\"\\n\"}]}\r\n",
    };
    compiled_pointers paths({"", "/a", "/a/1", "/b/c", "/d", "/0", "/a/1/b", "/5/k"});
    ASSERT_EQ(paths.status(), QORJ_OK);
    for (int k = 0; k < block_kernel_count(); k++) {
        use_block_kernel(k);
        for (const std::string &document : documents) {
            at_an_unreadable_page(document, [&](const rt_string *text, const std::string &) {
                for (qorj_reading reading : {QORJ_STANDARD, QORJ_LENIENT}) {
                    read_with_every_call(text->data, static_cast<size_t>(text->len), paths.get(), reading);
                }
            });
        }
    }
    use_block_kernel(-1);
}

} // namespace
#endif
