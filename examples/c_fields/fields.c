/* SPDX-License-Identifier: MIT */
/* c_fields: the values of some JSON Pointers in every record of a JSON
 * Lines file, one TSV row per line, through qorj, the C API for JSON from
 * elsewhere (the C counterpart of `qor-json fields`).
 *
 *   c_fields FILE POINTER...        (FILE "-": standard input)
 *
 * Row N answers line N: a string decoded, any other value in compact form,
 * a miss empty; tabs, line breaks and backslashes escaped. A line that is
 * not JSON gets an empty row, and FILE:LINE:COLUMN: reason on stderr; the
 * exit status is then 1 (2 for a usage or input error).
 *
 * The file is read in blocks: the lines of a block are answered in place,
 * and a last line that the block cuts off is kept for the next one. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qorj.h"

enum { BLOCK = 1 << 20 };

/* A buffer that grows to what it must hold. */
struct room {
    char *bytes;
    size_t capacity;
};

static int grow(struct room *room, size_t needed) {
    if (needed <= room->capacity) return 1;
    char *bigger = realloc(room->bytes, needed);
    if (bigger == NULL) return 0;
    room->bytes = bigger;
    room->capacity = needed;
    return 1;
}

static void write_tsv(const char *bytes, size_t length) {
    for (size_t i = 0; i < length; i++) {
        switch (bytes[i]) {
        case '\t': fputs("\\t", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        case '\\': fputs("\\\\", stdout); break;
        default: putchar(bytes[i]);
        }
    }
}

/* The value's field: a string decoded, anything else minified. 0 when out
 * of memory. */
static int write_field(const char *value, size_t length, qorj_kind kind, struct room *room) {
    size_t needed = 0;
    qorj_status status = kind == QORJ_STRING ? qorj_as_string(value, length, NULL, room->bytes, room->capacity, &needed)
                                             : qorj_minify(value, length, NULL, room->bytes, room->capacity, &needed);
    if (status == QORJ_TOO_SMALL) {
        if (!grow(room, needed + 1)) return 0;
        return write_field(value, length, kind, room);
    }
    if (status != QORJ_OK) return 0;
    write_tsv(room->bytes, needed);
    return 1;
}

/* One row for one line; 0 when the line is not JSON (reported), -1 when out
 * of memory. */
static int answer_line(const char *file, unsigned long long number, const char *line, size_t length,
                       const qorj_paths *paths, qorj_value *values, struct room *room) {
    qorj_reader reader = {QORJ_STANDARD, {QORJ_NO_FAULT, "", 0, 0, 0}, 0};
    size_t count = qorj_paths_count(paths);
    qorj_status status = qorj_find(line, length, &reader, paths, values);
    if (status == QORJ_OUT_OF_MEMORY) return -1;
    for (size_t i = 0; i < count; i++) {
        if (i > 0) putchar('\t');
        if (values[i].found && !write_field(line + values[i].offset, values[i].length, values[i].kind, room)) return -1;
    }
    putchar('\n');
    if (status == QORJ_OK) return 1;
    fprintf(stderr, "%s:%llu:%zu: %s\n", file, number, reader.error.column, reader.error.message);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: c_fields FILE POINTER...\n");
        return 2;
    }
    const char *file = argv[1];
    size_t bad_pointer = 0;
    qorj_paths *paths = NULL;
    qorj_status status =
        qorj_paths_new((const char *const *)(argv + 2), NULL, (size_t)(argc - 2), &paths, &bad_pointer);
    if (status != QORJ_OK) {
        fprintf(stderr, "c_fields: %s: %s\n", status == QORJ_BAD_POINTER ? argv[2 + bad_pointer] : "the pointers",
                qorj_status_message(status));
        return 2;
    }
    FILE *in = strcmp(file, "-") == 0 ? stdin : fopen(file, "rb");
    if (in == NULL) {
        perror(file);
        qorj_paths_free(paths);
        return 2;
    }
    qorj_value *values = malloc((size_t)(argc - 2) * sizeof *values);
    struct room block = {NULL, 0}, field = {NULL, 0};
    int result = values != NULL && grow(&block, BLOCK) && grow(&field, 256) ? 0 : 2;
    size_t kept = 0; /* bytes of a line cut off by the last block, at the start */
    unsigned long long line_number = 0;
    int at_end = 0;
    while (result != 2 && !at_end) {
        if (kept == block.capacity && !grow(&block, 2 * block.capacity)) result = 2;
        if (result == 2) break;
        size_t got = fread(block.bytes + kept, 1, block.capacity - kept, in);
        at_end = got < block.capacity - kept;
        size_t filled = kept + got;
        qorj_lines lines;
        qorj_lines_start(&lines, block.bytes, filled);
        const char *line;
        size_t length;
        kept = 0;
        while (qorj_lines_next(&lines, &line, &length, NULL)) {
            if (!at_end && line + length == lines.end) {
                /* Cut off by the block: it goes first in the next one. */
                kept = length;
                memmove(block.bytes, line, kept);
                break;
            }
            int answered = answer_line(file, ++line_number, line, length, paths, values, &field);
            if (answered < 0) {
                fprintf(stderr, "c_fields: out of memory\n");
                result = 2;
                break;
            }
            if (answered == 0) result = 1;
        }
    }
    if (ferror(in)) {
        perror(file);
        result = 2;
    }
    if (in != stdin) fclose(in);
    free(field.bytes);
    free(block.bytes);
    free(values);
    qorj_paths_free(paths);
    return result;
}
