/* SPDX-License-Identifier: MIT */
#include "line_reader.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"

int line_reader_open(struct line_reader *reader, size_t block) {
    reader->buffer = malloc(block + 1);
    reader->block = block;
    reader->capacity = block;
    line_reader_start(reader, -1);
    return reader->buffer != NULL;
}

void line_reader_start(struct line_reader *reader, int fd) {
    reader->fd = fd;
    reader->start = reader->scanned = reader->end = 0;
    reader->at_end = 0;
    reader->error = 0;
}

static void hand_out(struct line_reader *reader, size_t line_end, size_t next_start, rt_string *line) {
    char *first = reader->buffer + reader->start;
    size_t len = line_end - reader->start;
    if (next_start > line_end && len > 0 && first[len - 1] == '\r') len--;
    first[len] = '\0';
    line->data = first;
    line->len = line->cap = (int64_t)len;
    reader->start = reader->scanned = next_start;
}

int line_reader_next(struct line_reader *reader, rt_string *line) {
    char *from = reader->buffer + reader->scanned;
    char *feed = memchr(from, '\n', reader->end - reader->scanned);
    if (feed != NULL) {
        size_t line_end = (size_t)(feed - reader->buffer);
        hand_out(reader, line_end, line_end + 1, line);
        return 1;
    }
    reader->scanned = reader->end;
    if (reader->at_end && reader->error == 0 && reader->start < reader->end) {
        hand_out(reader, reader->end, reader->end, line);
        return 1;
    }
    return 0;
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
    char *resized = realloc(reader->buffer, wanted + 1);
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
