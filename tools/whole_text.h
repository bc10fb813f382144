// SPDX-License-Identifier: MIT
/* One input as one text. A regular file is mapped: a question about its
 * start (type, get of an early member) touches only the pages it reads, at
 * any size. Anything else (a pipe, a terminal, standard input) is read
 * whole. */
#ifndef QOR_CLI_WHOLE_TEXT_H
#define QOR_CLI_WHOLE_TEXT_H

#include <stddef.h>

#include "qor_json.h"

struct whole_text {
    rt_string text;
    int mapped; /* text.data is a mapping, else a buffer of ours */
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
