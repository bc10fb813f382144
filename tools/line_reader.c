/* SPDX-License-Identifier: MIT */
#include "line_reader.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"

int line_reader_open(struct line_reader *reader, size_t block) {
    reader->buffer = malloc(block);
    reader->block = block;
    reader->capacity = block;
    line_reader_start(reader, -1);
    return reader->buffer != NULL;
}

void line_reader_start(struct line_reader *reader, int fd) {
    reader->fd = fd;
    reader->start = reader->scanned = reader->end = 0;
    reader->splitting = 0;
    reader->at_end = 0;
    reader->error = 0;
}

/* Splits the bytes read since the last fill. A line carried over from before
 * was searched up to `scanned` already, so the split starts there, one byte
 * early so that it sees a CR right before the LF that comes next. */
static void split_new_bytes(struct line_reader *reader) {
    size_t from = reader->scanned > reader->start ? reader->scanned - 1 : reader->start;
    qorj_lines_start(&reader->lines, reader->buffer + from, reader->end - from);
    reader->splitting = 1;
}

int line_reader_next(struct line_reader *reader, struct line *line) {
    if (!reader->splitting) split_new_bytes(reader);
    const char *bytes;
    size_t len;
    if (!qorj_lines_next(&reader->lines, &bytes, &len, NULL)) {
        reader->start = reader->scanned = reader->end;
        reader->splitting = 0;
        return 0;
    }
    /* The first line of a split starts at `start`; the others where the
     * split says. */
    const char *first = reader->splitting == 1 ? reader->buffer + reader->start : bytes;
    size_t line_end = (size_t)(bytes + len - reader->buffer);
    int cut = line_end == reader->end;
    if (cut && !(reader->at_end && reader->error == 0)) {
        /* No LF yet: the line waits for more of the input. */
        reader->start = (size_t)(first - reader->buffer);
        reader->scanned = reader->end;
        reader->splitting = 0;
        return 0;
    }
    reader->splitting = 2;
    line->data = first;
    line->len = line_end - (size_t)(first - reader->buffer);
    return 1;
}

/* The unfinished line moves to the front; the buffer doubles when that line
 * fills it, and returns to one block once a long line is done. */
static int make_room(struct line_reader *reader) {
    size_t kept = reader->end - reader->start;
    memmove(reader->buffer, reader->buffer + reader->start, kept);
    reader->scanned -= reader->start;
    reader->end = kept;
    reader->start = 0;
    size_t wanted = reader->capacity;
    if (kept == reader->capacity) {
        wanted = reader->capacity * 2;
    } else if (reader->capacity > reader->block && kept < reader->block) {
        wanted = reader->block;
    }
    if (wanted == reader->capacity) return 1;
    char *resized = realloc(reader->buffer, wanted);
    if (resized == NULL) {
        reader->error = ENOMEM;
        return 0;
    }
    reader->buffer = resized;
    reader->capacity = wanted;
    return 1;
}

int line_reader_fill(struct line_reader *reader) {
    if (reader->at_end) return 0;
    reader->splitting = 0;
    ptrdiff_t got = -1;
    if (make_room(reader)) {
        got = read_some(reader->fd, reader->buffer + reader->end, reader->capacity - reader->end);
        if (got < 0) reader->error = errno;
    }
    if (got > 0) {
        reader->end += (size_t)got;
        return 1;
    }
    reader->at_end = 1;
    return reader->error == 0 && reader->start < reader->end;
}

void line_reader_close(struct line_reader *reader) {
    free(reader->buffer);
    reader->buffer = NULL;
}
