/* SPDX-License-Identifier: MIT */
/* qorj.h as a C99 program sees it, compiled with -std=c99 -pedantic
 * -Werror and linked with the shared library: the header's types, from C,
 * through the library's ABI. Exit status 0 when every answer is right; each
 * wrong one is printed. */
#include <stdio.h>
#include <string.h>

#include "qorj.h"

static int failures = 0;

/* A wrong answer is counted and printed but does not stop the run, so later checks still execute. */
static void expect(int holds, const char *what) {
    if (!holds) {
        printf("api_c99: wrong: %s\n", what);
        failures++;
    }
}

/* The text must be the buffer the value's offset counts from: the single line after qorj_find, the
   whole input after qorj_table_fill. Lengths are compared first, so memcmp never reads past the
   expected text. */
static int span_is(const char *text, qorj_value value, const char *expected) {
    return value.found && value.length == strlen(expected) && memcmp(text + value.offset, expected, value.length) == 0;
}

int main(void) {
    /* The first line takes 39 bytes with its CR LF, so the second starts at offset 39. It breaks
       off after 8 bytes, inside its object. */
    const char *lines = "{\"id\":7,\"user\":{\"name\":\"Ada \\u00e9\"}}\r\n{\"id\":8,\n";
    const char *pointers[] = {"/id", "/user/name"};
    qorj_paths *paths = NULL;
    qorj_reader reader = {QORJ_STANDARD, {QORJ_NO_FAULT, "", 0, 0, 0}, 0};
    qorj_lines cursor;
    const char *line;
    size_t line_len, length;
    uint64_t number;
    qorj_value values[2];
    int64_t id = 0;
    char name[16];
    qorj_table table;

    expect(qorj_paths_new(pointers, NULL, 2, &paths, NULL) == QORJ_OK, "paths compile");
    expect(qorj_paths_count(paths) == 2, "two paths");
    qorj_lines_start(&cursor, lines, strlen(lines));

    expect(qorj_lines_next(&cursor, &line, &line_len, &number) && number == 1, "line 1");
    expect(qorj_find(line, line_len, &reader, paths, values) == QORJ_OK, "line 1 is JSON");
    expect(span_is(line, values[0], "7") && values[0].kind == QORJ_NUMBER, "its id");
    expect(qorj_as_int64(line + values[0].offset, values[0].length, &reader, &id) == QORJ_OK && id == 7, "id 7");
    /* The escape decodes to two UTF-8 bytes, giving 4 + 2 = 6. Comparing 7 bytes also checks the
       closing NUL. */
    expect(qorj_as_string(line + values[1].offset, values[1].length, &reader, name, sizeof name, &length) == QORJ_OK &&
               length == 6 && memcmp(name, "Ada \xc3\xa9", 7) == 0,
           "the decoded name");

    expect(qorj_lines_next(&cursor, &line, &line_len, &number) && number == 2, "line 2");
    expect(qorj_find(line, line_len, &reader, paths, values) == QORJ_NOT_JSON && !values[0].found, "line 2 is not");
    /* Offsets count from 0 and columns from 1, so the end of the 8-byte line is offset 8, column
       9. */
    expect(reader.error.reason == QORJ_END_IN_CONTAINER && reader.error.offset == 8 && reader.error.column == 9,
           "where and why");
    expect(strcmp(reader.error.message, qorj_reason_message(QORJ_END_IN_CONTAINER)) == 0, "its message");
    expect(!qorj_lines_next(&cursor, &line, &line_len, &number), "two lines");

    /* The bad line still takes a row. Table offsets count from the start of the input: 39 + 8 =
       47, where qorj_find gave 8. */
    expect(qorj_table_fill(lines, strlen(lines), QORJ_STANDARD, paths, &table) == QORJ_OK && table.rows == 2 &&
               table.bad_rows == 1 && span_is(lines, table.cells[1], "\"Ada \\u00e9\"") &&
               table.errors[1].offset == 47 && table.errors[1].line == 2,
           "the table");
    qorj_table_free(&table);
    qorj_paths_free(paths);

    expect(strcmp(qorj_version(), "") != 0 && strstr(qorj_kernels(), qorj_kernel()) != NULL, "the library");
    if (failures == 0) printf("api_c99: qorj.h from C99, %s kernel\n", qorj_kernel());
    return failures == 0 ? 0 : 1;
}
