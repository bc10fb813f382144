// SPDX-License-Identifier: MIT
/* The command line: what it asks for, checked for shape before any input is
 * read. Options go anywhere before the first FILE; `--` ends them. */
#ifndef QOR_CLI_ARGUMENTS_H
#define QOR_CLI_ARGUMENTS_H

#include <stdint.h>

#include "fields.h"
#include "operations.h"

struct request {
    const struct operation *operation; /* NULL with --help or --version */
    int help;
    int version;
    int lines;   /* --lines: one text per line */
    int strict;  /* --strict: the standard reading, which is also the default */
    int lenient; /* --lenient: the reading of the library's exports */
    int quiet;   /* -q: the answers and the exit status only */
    const char *key;        /* KEY, or NULL */
    int32_t index;          /* INDEX */
    const char **pointers;  /* each -p POINTER, in order */
    int pointer_count;
    enum field_format format;
    int header;
    const char **files; /* none: standard input */
    int file_count;
};

/* Fills `request` from the arguments; 0 after printing a usage error (one
 * line on stderr), for exit status 2. The lists borrow `argv` and are
 * released by free_request. */
int read_request(int argc, char **argv, struct request *request);

void free_request(struct request *request);

#endif
