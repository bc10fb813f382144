// SPDX-License-Identifier: MIT
/* Answers go out through one buffer, written in large blocks. */
#ifndef QOR_CLI_OUTPUT_H
#define QOR_CLI_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

struct output {
    int fd;
    char *data;
    size_t len;
    size_t capacity;
    uint64_t sent; /* bytes handed to the descriptor so far */
    int error;     /* errno of the first failed write; 0 while every write went out */
};

/* A buffer of `capacity` bytes for descriptor `fd`; 0 when out of memory. */
int output_open(struct output *out, int fd, size_t capacity);

/* Writes what the buffer holds; 0 when a write has failed, now or before. */
int output_flush(struct output *out);

/* Releases the buffer; what it still holds is dropped, so flush first. */
void output_close(struct output *out);

/* Where the output stands: every byte appended so far, counted. */
uint64_t output_mark(const struct output *out);

/* Drops what was appended since `mark`: an answer that must not stand.
 * Where a part of it went out already, the rest is dropped and a line feed
 * ends that part's line, so that the output stays in lines. `keep_line`: a
 * line stays in the answer's place all the same, empty if nothing went out. */
void output_retract(struct output *out, uint64_t mark, int keep_line);

/* Appends bytes. After a failed write everything is dropped, so callers look
 * at `error` only where stopping early matters. */
void output_bytes(struct output *out, const char *bytes, size_t size);

void output_byte(struct output *out, char byte);

/* The number in decimal. */
void output_number(struct output *out, int64_t number);

/* The bytes with each one that escape_for names (a two-byte escape) written
 * as that escape, the others as they are. */
void output_escaped(struct output *out, const char *bytes, size_t size, const char *(*escape_for)(char byte));

/* The bytes with line feed, carriage return and backslash written as \n, \r
 * and \\, so that they stay on one line. */
void output_one_line(struct output *out, const char *bytes, size_t size);

#endif
