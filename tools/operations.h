// SPDX-License-Identifier: MIT
/* The operations of the command, each a call of the library, and how their
 * answers are printed. */
#ifndef QOR_CLI_OPERATIONS_H
#define QOR_CLI_OPERATIONS_H

#include <stdint.h>
#include <stdio.h>

#include "output.h"
#include "qor_json.h"

enum argument { NONE, KEY, INDEX };

struct operation;

/* An operation with its KEY or INDEX. */
struct question {
    const struct operation *operation;
    rt_string key;
    int32_t index;
};

/* How an answer is printed. */
enum layout {
    AS_RETURNED, /* the bytes the library gives */
    ONE_LINE,    /* line breaks and backslashes of a decoded string escaped */
};

enum verdict {
    ANSWERED,
    NO_OR_MISS,    /* validate or has-key said 0, or get or array-get missed */
    OUT_OF_MEMORY, /* the library could not answer; nothing was printed */
};

/* The operation called `name`, or NULL. */
const struct operation *find_operation(const char *name);

enum argument argument_of(const struct operation *operation);

const char *name_of(const struct operation *operation);

/* One line per operation, for --help. */
void list_operations(FILE *to);

/* Prints the answer to `text` and a line feed. */
enum verdict answer(const struct question *question, const rt_string *text, enum layout layout,
                    struct output *out);

#endif
