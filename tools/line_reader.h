// SPDX-License-Identifier: MIT
/* The lines of one input, read in blocks and handed out in place, split by
 * qorj_lines. Memory is one block; a line longer than the block grows the
 * buffer (to at most twice that line) until the line is done. Files are
 * read rather than mapped: a mapping's pages join the resident set as they
 * are touched, pipes cannot be mapped, and the copy is a small share of the
 * time. */
#ifndef QOR_CLI_LINE_READER_H
#define QOR_CLI_LINE_READER_H

#include <stddef.h>

#include "qorj.h"

/* A line handed out: its bytes, without the LF or the CR before it. */
struct line {
    const char *data;
    size_t len;
};

struct line_reader {
    int fd;
    char *buffer;
    size_t block;    /* the capacity to return to after a long line */
    size_t capacity;
    size_t start;    /* first byte of the next line */
    size_t scanned;  /* bytes from start up to here hold no line feed */
    size_t end;      /* end of the bytes read */
    qorj_lines lines; /* the split of the bytes read since the last fill */
    int splitting;   /* `lines` is under way; its first line starts at `start` */
    int at_end;      /* the input has ended, or failed */
    int error;       /* errno of a failed read or of a refused buffer; 0 if none */
};

/* A reader with a buffer of `block` bytes; 0 when out of memory. */
int line_reader_open(struct line_reader *reader, size_t block);

/* Starts reading the input on descriptor `fd`; the buffer is reused. */
void line_reader_start(struct line_reader *reader, int fd);

/* The next line from the bytes read so far, borrowed until the next call;
 * at the end of the input, the last bytes even without an LF. 0 when the
 * buffer holds no whole line: call line_reader_fill. */
int line_reader_next(struct line_reader *reader, struct line *line);

/* Reads more of the input, waiting for it if need be; 0 when nothing is left
 * to hand out (the input ended, or failed with `error` set). */
int line_reader_fill(struct line_reader *reader);

void line_reader_close(struct line_reader *reader);

#endif
