// SPDX-License-Identifier: MIT
/* One input as one text. A regular file is mapped, so that only the pages
 * read join the resident set (the lenient reading's get of an early member
 * reads a few, at any size; the standard reading reads the whole text to
 * check it). Anything else (a pipe, a terminal, standard input) is read
 * whole. */
#ifndef QOR_CLI_WHOLE_TEXT_H
#define QOR_CLI_WHOLE_TEXT_H

#include <stddef.h>

struct whole_text {
    const char *data;
    size_t len;
    int mapped; /* data is a mapping, else a buffer of ours */
};

/* The input at `path` ("-" for standard input); 0 with errno set when it
 * cannot be opened or read. */
int whole_text_open(struct whole_text *whole, const char *path);

/* Whether the text is still the input's: 0 when the input is a file that
 * shrank while it was mapped, and what was read from it is then no answer
 * (see map_file). */
int whole_text_intact(const struct whole_text *whole);

void whole_text_close(struct whole_text *whole);

#endif
